// The information text and the program's name as the program shows them:
// read as UTF-8, held in one Windows code page of one byte a character,
// lines joined by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog_template.h"


// The lines of a UTF-8 text, each as code points; a final line end does
// not start an empty line. False, with the reason in *why, when the bytes
// are not UTF-8 or hold a control character other than a tab.
bool SplitUtf8Lines(const std::string& bytes, std::vector<std::u32string>* lines, std::string* why);

// The first code page that holds the text's lines and the name whole,
// trying the template's own first (Cyrillic, 1251), then the others of
// Windows. False when none holds them all, with the character in *why.
bool ChooseCodePage(const std::vector<std::u32string>& lines, const std::u32string& name, const CodePage** chosen,
                    std::string* why);

// piece in the code page; it holds it (ChooseCodePage chose it).
std::string Encode(const std::u32string& piece, const CodePage& page);

// "中 (U+4E2D)": a character as a message names it.
std::string DescribeCharacter(char32_t c);

// The code points of a UTF-8 text, or false when it is not UTF-8.
bool DecodeUtf8(const std::string& bytes, std::u32string* text);
