/*
 * Finds a song's opening melody in two stages. The first rows from the first note on are gathered
 * as pointers to their cells, and each channel is then scored on how varied its notes are.
 * FindMelodyPhrase reads the winning channel from the top of that window and turns note cells into
 * starts and lengths. The window points into the song's own cells, so the song must outlive the
 * call.
 */
#include "tools/makers/melody_phrase.h"

#include <algorithm>
#include <bitset>

namespace {

constexpr int HIGHEST_NOTE = 96;

bool IsNote(uint8_t note) { return note >= 1 && note <= HIGHEST_NOTE; }
bool EndsNote(uint8_t note) { return IsNote(note) || note == NOTE_KEY_OFF; }

int32_t ChannelCount(const SongRecord* song) {
  return std::clamp<int32_t>(song->channelCount, 0, MAX_CHANNELS);
}

bool RowHasNote(const SongRecord* song, const NoteCell* cells) {
  for (int32_t c = 0; c < ChannelCount(song); c++)
    if (IsNote(cells[c].note)) return true;
  return false;
}

// The rows of the window, each the cells of one row of the song.
std::vector<const NoteCell*> PhraseWindow(const SongRecord* song) {
  std::vector<const NoteCell*> window;
  for (int32_t order = 0; order < song->songLength && window.size() < PHRASE_WINDOW_ROWS; order++) {
    for (int32_t row = 0; row < RowCountAt(song, order) && window.size() < PHRASE_WINDOW_ROWS; row++) {
      const NoteCell* cells = RowCells(song, order, row);
      // Silent rows are dropped just until the first note; later ones stay, so that row distances
      // inside the window remain true.
      if (window.empty() && !RowHasNote(song, cells)) continue;
      window.push_back(cells);
    }
  }
  return window;
}

int32_t MelodyChannel(const SongRecord* song, const std::vector<const NoteCell*>& window) {
  int32_t best = -1;
  size_t bestPitches = 0, bestNotes = 0;
  for (int32_t c = 0; c < ChannelCount(song); c++) {
    std::bitset<HIGHEST_NOTE + 1> pitches;
    size_t notes = 0;
    for (const NoteCell* cells : window) {
      if (!IsNote(cells[c].note)) continue;
      pitches.set(cells[c].note);
      notes++;
    }
    // Variety outranks quantity: 7 different notes in 9 beat 4 different notes in 40.
    bool better = pitches.count() > bestPitches || (pitches.count() == bestPitches && notes > bestNotes);
    if (notes > 0 && better) {
      best = c;
      bestPitches = pitches.count();
      bestNotes = notes;
    }
  }
  return best;
}

}  // namespace

Phrase FindMelodyPhrase(const SongRecord* song) {
  std::vector<const NoteCell*> window = PhraseWindow(song);
  Phrase phrase{MelodyChannel(song, window), 0, {}};
  if (phrase.channel < 0) return phrase;
  const int32_t rows = static_cast<int32_t>(window.size());
  for (int32_t row = 0; row < rows && phrase.notes.size() < PHRASE_NOTES; row++) {
    uint8_t note = window[row][phrase.channel].note;
    if (!IsNote(note)) continue;
    // A note on row 4 followed by one on row 10 gets length 6; with nothing after it, the end
    // stops at row 20 or at the window's end.
    int32_t end = row + 1;
    while (end < rows && end - row < MAX_NOTE_ROWS && !EndsNote(window[end][phrase.channel].note)) end++;
    phrase.notes.push_back({row, end - row, note});
    phrase.rows = std::max(phrase.rows, end);
  }
  return phrase;
}
