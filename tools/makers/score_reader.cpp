/*
 * Turns the text of a score into an XM module, and counts the notes that looping instruments start
 * in one pass of a module's loop. The parser reads line by line: rows fill the open pattern, and
 * directives close it first. Channels must precede the first pattern, and an instrument must be
 * defined before a row names it. Order names and the restart position wait for the end of the
 * text, as they may refer to things further down. The first failure stops the reading.
 * ComposeModule then adds the synthesized instruments, giving a module that LoopedNoteStarts can
 * walk.
 */
#include "tools/makers/score_reader.h"

#include <map>
#include <sstream>

#include "sequencer/effects.h"
#include "tools/makers/instrument_synth.h"

namespace {

constexpr int MAX_SCORE_CHANNELS = 32;
constexpr int MAX_SCORE_ROWS = 256;
constexpr int MAX_ORDERS = 256;
constexpr int MAX_PATTERNS = 256;
constexpr int MAX_INSTRUMENT = 128;
constexpr int MAX_SPEED = 31;  // F parameters from 32 on set the BPM
constexpr int MIN_BPM = 32, MAX_BPM = 255;
constexpr size_t MAX_TITLE = 20;
constexpr int MAX_VOLUME = 0x40;
// One above the 96 notes of 8 octaves. A cell's note byte is thus 0 for nothing, 1 to 96 for a
// note, or this.
constexpr uint8_t NOTE_KEY_OFF_CELL = 97;
constexpr int SEMITONES = 12;
constexpr int OCTAVES = 8;

// Volume-column bytes: a command in the high nibble, its value in the low one.
constexpr uint8_t VOL_SET = 0x10, VOL_DOWN = 0x60, VOL_UP = 0x70, VOL_FINE_DOWN = 0x80, VOL_FINE_UP = 0x90;
constexpr uint8_t VOL_VIB_SPEED = 0xA0, VOL_VIB_DEPTH = 0xB0, VOL_PAN = 0xC0, VOL_PAN_LEFT = 0xD0;
constexpr uint8_t VOL_PAN_RIGHT = 0xE0, VOL_GLIDE = 0xF0;

// The three-letter volume-column words with one hex digit: "v+3" and so on.
struct VolumeWord {
  const char* prefix;
  uint8_t command;
};
// The digit is added to the command byte, so "v+3" becomes 0x73. Plain volumes such as v20 are not
// in this table; VolumeColumnWord handles them before it looks here.
const VolumeWord VOLUME_WORDS[] = {
    {"v+", VOL_UP},         {"v-", VOL_DOWN},       {"f+", VOL_FINE_UP}, {"f-", VOL_FINE_DOWN},
    {"~s", VOL_VIB_SPEED},  {"~d", VOL_VIB_DEPTH},  {"p=", VOL_PAN},     {"p<", VOL_PAN_LEFT},
    {"p>", VOL_PAN_RIGHT},  {"gl", VOL_GLIDE},
};

// Effect letters the player knows: 0-9, A-H, K, L, P, R, T, X.
const std::string EFFECT_LETTERS = "0123456789ABCDEFGHKLPRTX";

const char* const NOTE_NAMES[SEMITONES] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
const int MAJOR_STEPS[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int MINOR_TO_RELATIVE_MAJOR = 3;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of a string of hex digits, or −1.
int HexValue(const std::string& text) {
  // Empty text is refused, not read as 0. Callers pass at most two digits, so the value stays
  // within 255.
  if (text.empty()) return -1;
  int value = 0;
  for (char c : text) {
    if (HexDigit(c) < 0) return -1;
    value = value * 16 + HexDigit(c);
  }
  return value;
}

// The value of a decimal number of at most 6 digits, or −1.
int DecimalValue(const std::string& text) {
  // Six digits keep the value below a million, so the sum cannot overflow an int.
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Gives one field more than there are bars, empty ones included, so that a blank cell keeps its
// place: "00 | |" gives three fields.
std::vector<std::string> SplitCells(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    fields.push_back(text.substr(start, bar - start));
  fields.push_back(text.substr(start));
  return fields;
}

// 0-based note number of a name such as C-4 or F#2, or −1.
int NoteNumber(const std::string& word) {
  // C-4 is 4 × 12 + 0 = 48 and F#2 is 2 × 12 + 6 = 30. Octaves run from 0 to 7.
  if (word.size() != 3 || word[2] < '0' || word[2] >= '0' + OCTAVES) return -1;
  for (int s = 0; s < SEMITONES; s++)
    if (word.compare(0, 2, NOTE_NAMES[s]) == 0) return (word[2] - '0') * SEMITONES + s;
  return -1;
}

// These tests look at a word's shape to decide which part of a cell it belongs to; the matching
// parse method then judges its content. E#4 therefore passes here and is reported by NoteWord as a
// bad note, not as a stray word.
bool IsNoteWord(const std::string& w) {
  return w.size() == 3 && ((w[0] >= 'A' && w[0] <= 'G' && (w[1] == '-' || w[1] == '#')) || w == "---" || w == "===");
}
bool IsInstrumentWord(const std::string& w) { return w.size() == 2 && (w == ".." || HexValue(w) >= 0); }
// The first letters are lower case and effect letters are upper case, which keeps f+1 apart from
// the effect F01. A word of three dots matches here first, so it stands for the volume column
// before it can stand for the effect.
bool IsVolumeWord(const std::string& w) {
  return w.size() == 3 && (w == "..." || w[0] == 'v' || w[0] == 'f' || w[0] == '~' || w[0] == 'p' || w[0] == 'g');
}
// Any word of three characters will do, because the effect is the last part of a cell and
// EffectWord can explain what is wrong with it.
bool IsEffectWord(const std::string& w) { return w.size() == 3; }

// The pitch classes of a key given as a tonic name and "major" or "minor".
bool KeyScale(const std::string& tonic, const std::string& mode, bool scale[SEMITONES]) {
  static const std::map<std::string, int> tonics = {
      {"C", 0}, {"C#", 1}, {"Db", 1}, {"D", 2}, {"D#", 3}, {"Eb", 3}, {"E", 4}, {"F", 5}, {"F#", 6},
      {"Gb", 6}, {"G", 7}, {"G#", 8}, {"Ab", 8}, {"A", 9}, {"A#", 10}, {"Bb", 10}, {"B", 11}};
  auto found = tonics.find(tonic);
  if (found == tonics.end() || (mode != "major" && mode != "minor")) return false;
  // A minor key has the notes of the major key three semitones up, so one step table serves both:
  // A minor is (9 + 3) % 12 = 0, the scale of C major.
  int root = (found->second + (mode == "minor" ? MINOR_TO_RELATIVE_MAJOR : 0)) % SEMITONES;
  for (int s = 0; s < SEMITONES; s++) scale[s] = false;
  for (int step : MAJOR_STEPS) scale[(root + step) % SEMITONES] = true;
  return true;
}

// The reverse of NoteNumber, for messages: 42 gives F#3.
std::string NoteName(int note) { return std::string(NOTE_NAMES[note % SEMITONES]) + char('0' + note / SEMITONES); }

// What a pattern being read knows of each channel, for the key check.
struct ChannelSeen {
  int instrument = 0;  // the last one named in the pattern; 0 none yet
  int note = -1;       // the last note, 0-based; −1 none yet
};

// Reads one score and is then used up, since its line count and pattern state are not reset. It
// writes straight into the caller's Score, which must outlive it and can be left partly filled
// after a failure.
class ScoreParser {
 public:
  explicit ScoreParser(Score* score) : score_(score) {}

  bool Parse(const std::string& text, ScoreError* error) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      line_++;
      if (!ParseLine(raw)) break;
    }
    // The closing checks run just when all lines were read without a failure, so that they cannot
    // replace an earlier message.
    if (message_.empty()) Finish();
    if (message_.empty()) return true;
    *error = ScoreError{line_, message_};
    return false;
  }

 private:
  Score* score_;
  int line_ = 0;
  // Empty as long as nothing has failed; Parse decides success by this.
  std::string message_;
  bool haveChannels_ = false;
  bool haveKey_ = false;
  bool scale_[SEMITONES] = {};
  // Separate from haveKey_ because "key none" counts as giving a key but switches the check off.
  bool checkKey_ = false;
  int restart_ = 0;
  int restartLine_ = 0;
  // Kept as names because an order may list patterns that are defined later. The line is kept so
  // that an unknown name is reported where it was written.
  std::vector<std::pair<std::string, int>> orderNames_;  // name, line
  std::map<std::string, int> patternIndex_;
  std::map<int, bool> pitched_;  // instrument number → its notes are pitched
  // The pattern that rows go into, null between patterns. It points into the module's pattern
  // vector, so it must be cleared before another pattern is added, as that may move the elements.
  XmPattern* pattern_ = nullptr;
  int patternRows_ = 0;  // rows the pattern being read declares
  int rowsRead_ = 0;
  int patternLine_ = 0;
  std::vector<ChannelSeen> seen_;

  // Returns false so that a caller can record the message and give up in one statement.
  bool Fail(const std::string& message) {
    message_ = message;
    return false;
  }

  bool ParseLine(std::string text) {
    // A semicolon starts a comment anywhere in a line, whereas '#' does so only as the first
    // character of the first word, because it also marks sharps.
    size_t comment = text.find(';');
    if (comment != std::string::npos) text.erase(comment);
    std::vector<std::string> words = Words(text);
    // Blank and comment lines return before EndPattern, so they may stand between the rows of a
    // pattern.
    if (words.empty() || words[0][0] == '#') return true;
    if (words[0][0] >= '0' && words[0][0] <= '9') return ParseRow(text);
    // Whatever is not a row closes the open pattern, which is where a pattern that is too short
    // comes to light.
    if (!EndPattern()) return false;
    const std::string& key = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (key == "title") return Title(text);
    if (key == "channels") return Channels(args);
    if (key == "speed") return Number(args, "speed", 1, MAX_SPEED, &score_->module.speed);
    if (key == "bpm") return Number(args, "bpm", MIN_BPM, MAX_BPM, &score_->module.bpm);
    if (key == "key") return Key(args);
    if (key == "restart") return Restart(args);
    if (key == "order") return Order(args);
    if (key == "instrument") return Instrument(args);
    if (key == "pattern") return Pattern(args);
    return Fail("unknown line '" + key + "'; expected title, channels, speed, bpm, key, restart, order, "
                "instrument, pattern or a row");
  }

  bool Title(const std::string& text) {
    size_t at = text.find("title") + 5;
    size_t from = text.find_first_not_of(" \t", at);
    size_t to = text.find_last_not_of(" \t\r");
    std::string title = from == std::string::npos ? "" : text.substr(from, to + 1 - from);
    if (title.size() > MAX_TITLE) return Fail("title longer than 20 characters");
    score_->module.name = title;
    return true;
  }

  bool Number(const std::vector<std::string>& args, const char* what, int low, int high, uint16_t* to) {
    // A missing, extra or malformed argument becomes −1, which lies below each low limit passed
    // in, so one range test catches them all.
    int value = args.size() == 1 ? DecimalValue(args[0]) : -1;
    if (value < low || value > high)
      return Fail(std::string(what) + " needs one number from " + std::to_string(low) + " to " + std::to_string(high));
    *to = static_cast<uint16_t>(value);
    return true;
  }

  bool Channels(const std::vector<std::string>& args) {
    // Patterns size their cells by the channel count and rows are indexed with it, so it must not
    // change once a pattern exists.
    if (!score_->module.patterns.empty()) return Fail("channels must come before the first pattern");
    if (!Number(args, "channels", 1, MAX_SCORE_CHANNELS, &score_->module.channels)) return false;
    haveChannels_ = true;
    return true;
  }

  bool Key(const std::vector<std::string>& args) {
    haveKey_ = true;
    if (args.size() == 1 && args[0] == "none") {
      // A key line acts on the rows read after it, so a score can change key between patterns or
      // leave some unchecked.
      checkKey_ = false;
      return true;
    }
    if (args.size() != 2 || !KeyScale(args[0], args[1], scale_))
      return Fail("key needs a tonic and major or minor (key D major), or none");
    checkKey_ = true;
    return true;
  }

  bool Restart(const std::vector<std::string>& args) {
    restart_ = args.size() == 1 ? DecimalValue(args[0]) : -1;
    // Whether the position exists can be told only once the whole order is known, so Finish checks
    // that with the line remembered here.
    if (restart_ < 0) return Fail("restart needs one order position (0 is the first)");
    restartLine_ = line_;
    return true;
  }

  bool Order(const std::vector<std::string>& args) {
    if (args.empty()) return Fail("order needs pattern names");
    // Several order lines add up to one list, and the limit applies to their sum.
    for (const std::string& name : args) orderNames_.push_back({name, line_});
    if (orderNames_.size() > MAX_ORDERS) return Fail("more than 256 order positions");
    return true;
  }

  bool Instrument(const std::vector<std::string>& args) {
    // Exactly two digits are asked for, matching the form that cells use for instruments. Zero is
    // refused because a cell's instrument byte of 0 means none.
    int number = args.size() == 2 && args[0].size() == 2 ? HexValue(args[0]) : -1;
    if (number < 1 || number > MAX_INSTRUMENT) return Fail("instrument needs a hex number 01..80 and a sound");
    if (pitched_.count(number)) return Fail("instrument " + args[0] + " is defined twice");
    const SynthKind* kind = FindSynthKind(args[1]);
    if (kind == nullptr) {
      std::string known;
      for (const SynthKind& k : SynthKinds()) known += std::string(known.empty() ? "" : ", ") + k.name;
      return Fail("unknown sound '" + args[1] + "'; the sounds are " + known);
    }
    // Doubles as the list of defined instruments: InstrumentWord looks numbers up here, and
    // CheckKey reads the flag.
    pitched_[number] = kind->pitched;
    score_->instruments.push_back({number, kind->name});
    return true;
  }

  bool Pattern(const std::vector<std::string>& args) {
    if (!haveChannels_) return Fail("channels must be given before the first pattern");
    int rows = args.size() == 2 ? DecimalValue(args[1]) : -1;
    if (rows < 1 || rows > MAX_SCORE_ROWS) return Fail("pattern needs a name and a row count from 1 to 256");
    if (patternIndex_.count(args[0])) return Fail("pattern '" + args[0] + "' is defined twice");
    if (score_->module.patterns.size() == MAX_PATTERNS) return Fail("more than 256 patterns");
    // The index is taken before the new pattern is added, so the first pattern gets 0. With at
    // most 256 patterns, the last index is 255 and fits the byte of an order entry.
    patternIndex_[args[0]] = static_cast<int>(score_->module.patterns.size());
    score_->patternNames.push_back(args[0]);
    score_->module.patterns.emplace_back();
    pattern_ = &score_->module.patterns.back();
    pattern_->rows = static_cast<uint16_t>(rows);
    pattern_->cells.resize(static_cast<size_t>(rows) * score_->module.channels);
    patternRows_ = rows;
    rowsRead_ = 0;
    patternLine_ = line_;
    // Forgets the instruments and notes of the pattern before, since patterns can be played in any
    // order and each is checked by itself.
    seen_.assign(score_->module.channels, ChannelSeen{});
    return true;
  }

  bool EndPattern() {
    if (pattern_ == nullptr) return true;
    // The message gives the pattern's own line because line_ has by now moved on to the line that
    // closed it, or to the end of the text.
    if (rowsRead_ != patternRows_)
      return Fail("pattern '" + score_->patternNames.back() + "' (line " + std::to_string(patternLine_) + ") has " +
                  std::to_string(rowsRead_) + " rows, not " + std::to_string(patternRows_));
    pattern_ = nullptr;
    return true;
  }

  bool ParseRow(const std::string& text) {
    if (pattern_ == nullptr) return Fail("a row outside a pattern");
    if (rowsRead_ == patternRows_) return Fail("more rows than the pattern's " + std::to_string(patternRows_));
    std::vector<std::string> fields = SplitCells(text);
    std::vector<std::string> head = Words(fields[0]);
    int row = head.size() == 1 ? DecimalValue(head[0]) : -1;
    // Row numbers must count up from 0 without gaps, so a lost or doubled row is caught where it
    // happens. A malformed number is −1 and fails here as well.
    if (row != rowsRead_)
      return Fail("row number '" + (head.empty() ? "" : head[0]) + "' where row " + std::to_string(rowsRead_) +
                  " comes");
    int channels = score_->module.channels;
    // A bar after the last cell is optional. With 2 channels, "00 | C-4 | E-4 |" splits into 4
    // fields and the blank fourth is dropped, while "00 | C-4 |" has 3 and its blank third is kept
    // as the empty cell of channel 2.
    bool closingBar = static_cast<int>(fields.size()) > channels + 1 && Words(fields.back()).empty();
    if (closingBar) fields.pop_back();
    if (static_cast<int>(fields.size()) - 1 != channels)
      return Fail("row has " + std::to_string(fields.size() - 1) + " cells, not " + std::to_string(channels));
    for (int c = 0; c < channels; c++) {
      XmCell cell;
      // ParseCell has already stored its message; this puts the channel in front of it.
      if (!ParseCell(fields[c + 1], c, &cell)) return Fail("channel " + std::to_string(c + 1) + ": " + message_);
      pattern_->cells[static_cast<size_t>(row) * channels + c] = cell;
    }
    rowsRead_++;
    return true;
  }

  // A cell's words in order: note, instrument, volume column, effect; each
  // may be left out or written as dots.
  bool ParseCell(const std::string& text, int channel, XmCell* cell) {
    std::vector<std::string> words = Words(text);
    size_t i = 0;
    // Each step takes a word only if its shape fits, and otherwise leaves it for the next part.
    // That is how parts can be left out: "C-4 01 C20" has no volume, and C20 falls through to the
    // effect.
    if (i < words.size() && IsNoteWord(words[i]) && !NoteWord(words[i++], cell)) return false;
    if (i < words.size() && IsInstrumentWord(words[i]) && !InstrumentWord(words[i++], cell)) return false;
    if (i < words.size() && IsVolumeWord(words[i]) && !VolumeColumnWord(words[i++], cell)) return false;
    if (i < words.size() && IsEffectWord(words[i]) && !EffectWord(words[i++], cell)) return false;
    // A word left over is either of no known shape or out of order, such as a note after an
    // effect.
    if (i < words.size()) return Fail("'" + words[i] + "' is not a note, instrument, volume or effect in its place");
    return CheckKey(channel, *cell);
  }

  bool NoteWord(const std::string& w, XmCell* cell) {
    if (w == "---") return true;
    if (w == "===") {
      cell->note = NOTE_KEY_OFF_CELL;
      return true;
    }
    int note = NoteNumber(w);
    if (note < 0) return Fail("'" + w + "' is not a note (C-0 to B-7, with # for sharps)");
    // Stored one higher, as 0 means no note: C-4 is 48 here and 49 in the cell.
    cell->note = static_cast<uint8_t>(note + 1);
    return true;
  }

  bool InstrumentWord(const std::string& w, XmCell* cell) {
    if (w == "..") return true;
    int number = HexValue(w);
    // Also rejects 00, which can never be defined.
    if (!pitched_.count(number)) return Fail("instrument " + w + " is not defined");
    cell->instrument = static_cast<uint8_t>(number);
    return true;
  }

  bool VolumeColumnWord(const std::string& w, XmCell* cell) {
    if (w == "...") return true;
    // v followed by two hex digits is a plain volume: v40 is stored as 0x50. In v+3 the rest is
    // not a number, so it goes on to the table below.
    if (w[0] == 'v' && HexValue(w.substr(1)) >= 0) {
      int volume = HexValue(w.substr(1));
      if (volume > MAX_VOLUME) return Fail("volume " + w + " is above v40");
      cell->volume = static_cast<uint8_t>(VOL_SET + volume);
      return true;
    }
    for (const VolumeWord& word : VOLUME_WORDS) {
      if (w.compare(0, 2, word.prefix) != 0) continue;
      int value = HexDigit(w[2]);
      if (value < 0) return Fail("'" + w + "' needs a hex digit at its end");
      cell->volume = static_cast<uint8_t>(word.command + value);
      return true;
    }
    return Fail("'" + w + "' is not a volume-column command (vXX v+X v-X f+X f-X ~sX ~dX p=X p<X p>X glX)");
  }

  bool EffectWord(const std::string& w, XmCell* cell) {
    if (w == "...") return true;
    size_t letter = EFFECT_LETTERS.find(w[0]);
    int param = HexValue(w.substr(1));
    if (letter == std::string::npos || param < 0)
      return Fail("'" + w + "' is not an effect (a digit or one of A-H K L P R T X, then two hex digits)");
    // Letters continue after the digits: A is 10, F is 15 and X is 33. The comparison works
    // because digits come before letters in ASCII.
    cell->effect = static_cast<uint8_t>(w[0] <= '9' ? w[0] - '0' : w[0] - 'A' + 10);
    cell->param = static_cast<uint8_t>(param);
    return true;
  }

  bool InKey(int note) const { return scale_[note % SEMITONES]; }

  // Pitched notes, and the notes an arpeggio adds to them, must be in the key.
  bool CheckKey(int channel, const XmCell& cell) {
    ChannelSeen& seen = seen_[channel];
    if (cell.instrument != 0) seen.instrument = cell.instrument;
    // Until the pattern names an instrument on this channel, its notes are treated as pitched and
    // checked. at() finds an entry for any other number, since InstrumentWord has refused
    // undefined ones.
    bool pitched = seen.instrument == 0 || pitched_.at(seen.instrument);
    // Remembered even when checking is off or the instrument is unpitched, so that a later
    // arpeggio without a note of its own knows what it adds to.
    if (cell.note >= 1 && cell.note <= SEMITONES * OCTAVES) seen.note = cell.note - 1;
    if (!checkKey_ || !pitched) return true;
    if (cell.note >= 1 && cell.note <= SEMITONES * OCTAVES && !InKey(seen.note))
      return Fail(NoteName(seen.note) + " is not in the key");
    // The two digits are semitones above the last note: 047 on C-4 adds E-4 and G-4. An arpeggio
    // before any note in the pattern has nothing to add to and is passed over.
    if (cell.effect == FX_ARPEGGIO && cell.param != 0 && seen.note >= 0) {
      for (int step : {HighNibble(cell.param), LowNibble(cell.param)})
        if (!InKey(seen.note + step))
          return Fail("the arpeggio adds " + NoteName(seen.note + step) + ", which is not in the key");
    }
    return true;
  }

  void Finish() {
    // The last pattern has no directive after it to close it, so its row count is checked here.
    if (!EndPattern()) return;
    XmModule& m = score_->module;
    if (!haveChannels_) {
      Fail("the score gives no channels");
      return;
    }
    if (!haveKey_) {
      Fail("the score gives no key (write key none to check no notes)");
      return;
    }
    if (orderNames_.empty()) {
      Fail("the score has no order");
      return;
    }
    for (const auto& [name, line] : orderNames_) {
      auto found = patternIndex_.find(name);
      if (found == patternIndex_.end()) {
        // Points the error at the order line in place of the last line of the text.
        line_ = line;
        Fail("order names pattern '" + name + "', which is not defined");
        return;
      }
      m.orders.push_back(static_cast<uint8_t>(found->second));
    }
    // Without a restart line the position is 0, which always passes because the order is not empty
    // by now.
    if (restart_ >= static_cast<int>(m.orders.size())) {
      line_ = restartLine_;
      Fail("restart " + std::to_string(restart_) + " is beyond the order's " + std::to_string(m.orders.size()) +
           " positions");
      return;
    }
    m.restart = static_cast<uint16_t>(restart_);
  }
};

}  // namespace

// Clears the score first, so nothing from an earlier read remains. On failure error is filled in,
// and the score should not be used, as it may hold part of the text.
bool ReadScore(const std::string& text, Score* score, ScoreError* error) {
  *score = Score{};
  score->module.tracker = "Brantwell compose_song";
  ScoreParser parser(score);
  return parser.Parse(text, error);
}

XmModule ComposeModule(const Score& score) {
  XmModule module = score.module;
  int count = 0;
  // The highest number, not the count of definitions, sets the size, because cells refer to
  // instruments by number. With 01 and 05 defined there are five slots, and 02 to 04 stay empty.
  for (const ScoreInstrument& in : score.instruments) count = in.number > count ? in.number : count;
  module.instruments.resize(static_cast<size_t>(count));
  for (const ScoreInstrument& in : score.instruments) module.instruments[in.number - 1] = SynthesizeInstrument(in.kind);
  return module;
}

namespace {

constexpr int BREAK_ROW_LIMIT = 63;
// The high nibble of the bytes built with VOL_GLIDE.
constexpr uint8_t VOLUME_COLUMN_GLIDE = 0xF;
constexpr int LOOP_PASS_ROW_LIMIT = 1 << 20;  // rows walked at most: a bound for loops that never end

// What a walk through the loop keeps between rows.
struct LoopWalk {
  // Refers to the caller's module without copying it. The members are filled by position in
  // LoopedNoteStarts, so their order here matters; apart from speed, each state member has one
  // entry per channel.
  const XmModule& module;
  std::vector<int> instrument, loopRow, loopCount, retrigInterval, starts;
  int speed;
  // Judges an instrument by its first sample. Number 0, which means none named yet, and numbers
  // past the module's instruments count as not looping.
  bool LoopsAt(int channel) const {
    int number = instrument[channel];
    if (number < 1 || number > static_cast<int>(module.instruments.size())) return false;
    const XmInstrument& in = module.instruments[number - 1];
    return !in.samples.empty() && in.samples[0].loop != 0;
  }
};

// Ticks 1..speed − 1 that are multiples of `every`: the retriggers of a row.
int TicksEvery(int every, int speed) { return every > 0 && speed > 1 ? (speed - 1) / every : 0; }

int StartsInCell(LoopWalk* walk, int c, const XmCell& cell) {
  uint8_t x = HighNibble(cell.param), y = LowNibble(cell.param);
  bool extended = cell.effect == FX_EXTENDED;
  // With a glide, the cell's note is a target for the pitch of the sounding note, so it does not
  // start a new one.
  bool glide = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLSLIDE || HighNibble(cell.volume) == VOLUME_COLUMN_GLIDE;
  bool delayed = extended && x == EX_NOTE_DELAY;
  int starts = 0;
  // The delay is a tick within the row: at speed 6 a delay of 3 starts a note and a delay of 6
  // never comes.
  if (delayed) starts = y < walk->speed ? 1 : 0;  // a delayed cell starts its note (or the last one) then
  else if (cell.note >= 1 && cell.note <= SEMITONES * OCTAVES && !glide) starts = 1;
  // These come on top of the start at tick 0. At speed 6 an interval of 2 adds ticks 2 and 4.
  if (extended && x == EX_RETRIGGER) starts += TicksEvery(y, walk->speed);
  if (cell.effect == FX_MULTI_RETRIG) {
    // A parameter of 0 repeats the channel's last interval, so the interval is kept in the walk
    // from row to row.
    if (cell.param != 0) walk->retrigInterval[c] = y;
    starts += TicksEvery(walk->retrigInterval[c], walk->speed);
  }
  return starts;
}

// Walks one pass; the position after each row is found as the player finds it.
void WalkPass(LoopWalk* walk) {
  const XmModule& m = walk->module;
  int order = m.restart, row = 0, steps = 0;
  while (order < static_cast<int>(m.orders.size()) && steps++ < LOOP_PASS_ROW_LIMIT) {
    const XmPattern& pattern = m.patterns[m.orders[order]];
    // Handles the ordinary end of a pattern as well as a break to a row that the next pattern is
    // too short to have; both go on to the top of the following position.
    if (row >= pattern.rows) {
      order++;
      row = 0;
      continue;
    }
    const XmCell* cells = &pattern.cells[static_cast<size_t>(row) * m.channels];
    // Speed is settled over all channels before any is counted, since a change on the last channel
    // affects the retriggers and delays of the first. If several set it, the rightmost wins.
    for (int c = 0; c < m.channels; c++)
      if (cells[c].effect == FX_SPEED_TEMPO && cells[c].param >= 1 && cells[c].param <= MAX_SPEED) walk->speed = cells[c].param;
    int nextOrder = order, nextRow = row + 1;
    for (int c = 0; c < m.channels; c++) {
      const XmCell& cell = cells[c];
      // Updated before LoopsAt is asked, so a note is judged by the instrument named in its own
      // cell.
      if (cell.instrument != 0) walk->instrument[c] = cell.instrument;
      int starts = StartsInCell(walk, c, cell);
      if (walk->LoopsAt(c)) walk->starts[c] += starts;
      uint8_t x = HighNibble(cell.param), y = LowNibble(cell.param);
      if (cell.effect == FX_EXTENDED && x == EX_PATTERN_LOOP) {
        if (y == 0) {
          walk->loopRow[c] = row;
        } else {
          // The first arrival loads the count and later ones take one off, jumping back while it
          // is not 0. With y = 2 the counts are 2, 1, 0, so the section plays three times in all.
          walk->loopCount[c] = walk->loopCount[c] == 0 ? y : walk->loopCount[c] - 1;
          if (walk->loopCount[c] != 0) nextRow = walk->loopRow[c];
        }
      }
      if (cell.effect == FX_PATTERN_BREAK) {
        // The two nibbles are read as decimal digits: parameter 0x32 means row 32, not 50.
        int target = 10 * x + y;
        nextOrder = order + 1;
        nextRow = target > BREAK_ROW_LIMIT ? 0 : target;
      }
      if (cell.effect == FX_POSITION_JUMP) {
        if (cell.param <= order) return;  // a jump back ends the pass
        nextOrder = cell.param;
        nextRow = 0;
      }
    }
    order = nextOrder;
    row = nextRow;
  }
}

}  // namespace

std::vector<int> LoopedNoteStarts(const XmModule& module) {
  size_t channels = module.channels;
  LoopWalk walk{module, std::vector<int>(channels, 0), std::vector<int>(channels, 0), std::vector<int>(channels, 0),
                std::vector<int>(channels, 0), std::vector<int>(channels, 0), module.speed};
  WalkPass(&walk);
  // The first pass just brings instruments, speed and retrigger intervals to what they are when
  // the loop comes round. Its counts are thrown away and that state is kept for the pass that
  // counts.
  walk.starts.assign(channels, 0);
  WalkPass(&walk);
  return walk.starts;
}
