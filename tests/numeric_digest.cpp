// Prints digests of a fixed set of the player's computations: periods,
// exponentials, rates and steps, volumes and gains, waveforms, envelopes, and
// a mixed buffer of several voices with ramps and loops. Both builds must
// print the same lines (tools/scripts/compare-digests).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mixer/mix_voice.h"
#include "sequencer/voice_update.h"
#include "player/play_state.h"
#include "sequencer/pitch.h"
#include "sequencer/sequencer_internal.h"
#include "sequencer/play_record.h"
#include "sequencer/track_channel.h"
#include "sequencer/waveforms.h"
#include "tests/test_support.h"

namespace {

// The hash depends on the order of the values as well as the values themselves, so a reordered
// loop or an added case changes the printed line even when no computation has changed.
struct Digest : Fnv64 {
  // Where long double takes 12 or 16 bytes, those past the tenth are padding with unspecified
  // contents, which would make the digest vary from run to run.
  void extended(long double v) { bytes(&v, 10); }  // the 80 bits of an x87 extended value
  void print(const char* name) const { std::printf("%s %016llx\n", name, static_cast<unsigned long long>(h)); }
};

// The play the digests' channels and voices belong to.
PlayRecord digestPlay;

// Nothing else here sets a channel's voice pointer, so this must run before a channel of
// digestPlay is handed to VoiceUpdate.
void ResetVoices() { ResetChannelsAndVoices(&digestPlay, CHANNEL_COUNT, OUTPUT_RATE); }

void DigestPeriods() {
  Digest d;
  for (int note = 0; note < 256; note++)
    for (int finetune = -128; finetune < 128; finetune++) d.value(AmigaPeriod(nullptr, note, finetune));
  d.print("amiga-periods");
  Digest s;
  // Dividing by 64 is exact in binary, so the inputs from -200 to 200 are identical on every build
  // and a difference can only come from SemitoneScale.
  for (int x = -200 * 64; x <= 200 * 64; x++) s.extended(SemitoneScale(static_cast<long double>(x) / 64));
  s.print("semitone-scale");
}

void DigestSteps() {
  Digest d;
  for (uint16_t flags : {uint16_t{SONG_LINEAR_FREQ}, uint16_t{0}}) {
    SongRecord song{};
    song.play = &digestPlay;
    song.flags = flags;
    // The range takes in negative periods, and the odd step of 7 reaches every remainder modulo
    // 64, not just whole multiples.
    for (int32_t period = -9000; period <= 30000; period += 7) {
      for (int32_t delta : {-64, 0, 37}) {
        // A reset for each case keeps its result independent of the periods tried before it.
        ResetVoices();
        TrackChannel* ch = &digestPlay.channels[0];
        ch->period = period;
        ch->periodDelta = delta;
        ch->updateFlags = UPD_FREQ;
        VoiceUpdate(ch, &blankSample, &song);
        d.value(ch->voice->stepWhole);
        d.value(ch->voice->stepFrac);
      }
    }
  }
  d.print("rates-and-steps");
}

// The linear table's rate comes from an exponential in extended precision,
// whose last bits differ where long double is wider (WebAssembly's 128-bit
// one): every period whose rate lies between the limits, each rounded the
// same way on every build, shows that no rate lands on a different integer.
void DigestEveryLinearRate() {
  Digest d;
  SongRecord song{};
  song.play = &digestPlay;
  song.flags = SONG_LINEAR_FREQ;
  // One reset serves the whole loop, since each pass sets the period, delta and flags anew.
  ResetVoices();
  TrackChannel* ch = &digestPlay.channels[0];
  for (int32_t units = -6000; units <= 15000; units++) {  // rates below 100 to beyond 2^31
    ch->period = 4608 - units;
    ch->periodDelta = 0;
    ch->updateFlags = UPD_FREQ;
    VoiceUpdate(ch, &blankSample, &song);
    d.value(ch->voice->stepWhole);
    d.value(ch->voice->stepFrac);
  }
  d.print("every-linear-rate");
}

void DigestGains() {
  Digest d;
  SongRecord song{};
  song.play = &digestPlay;
  // Volumes run to 78, past the 64 that DigestMix stays within, so the digest also covers sums
  // above that range.
  for (int32_t volume = 0; volume <= 80; volume += 3)
    for (int32_t env = 0; env <= 64; env += 8)
      for (int32_t fade : {0, 1, 4097, 32768, 65535, 65536})
        for (int32_t global = 0; global <= 64; global += 16)
          for (int32_t pan : {0, 1, 64, 128, 200, 255}) {
            ResetVoices();
            song.globalVolume = global;
            TrackChannel* ch = &digestPlay.channels[0];
            ch->volume = volume;
            // The delta takes the volume down to a multiple of 7, so the sum is never negative: 9
            // gives -2 and 7, 78 gives -1 and 77.
            ch->volumeDelta = -(volume % 7);
            ch->envVolume = env;
            ch->fadeVolume = fade;
            ch->pan = pan;
            // The pan envelope shares the volume envelope's value, which varies both without a
            // further loop.
            ch->envPan = env;
            ch->updateFlags = UPD_VOLUME | UPD_PAN;
            VoiceUpdate(ch, &blankSample, &song);
            d.value(ch->voice->volume);
            d.value(ch->voice->gainLeft);
            d.value(ch->voice->gainRight);
          }
  d.print("volumes-and-gains");
}

void DigestModulators() {
  Digest d;
  // Adding 0x11 raises both nibbles together: 0x00, 0x11, 0x22, 0x33.
  for (uint8_t waveforms = 0; waveforms < 0x44; waveforms += 0x11) {
    TrackChannel ch{};
    ch.waveforms = waveforms;
    ch.vibratoDepth = 11;
    ch.vibratoSpeed = 5;
    ch.tremoloDepth = 13;
    ch.tremoloSpeed = 3;
    ch.volume = 37;
    for (int tick = 0; tick < 200; tick++) {
      VibratoStep(&ch);
      AdvanceVibrato(&ch);
      TremoloStep(&ch);
      d.value(ch.periodDelta);
      d.value(ch.volumeDelta);
    }
  }
  for (uint8_t type = 0; type < 6; type++) {
    InstrumentRecord in{};
    in.vibType = type;
    in.vibSweep = 9;
    in.vibDepth = 15;
    in.vibRate = 23;
    TrackChannel ch{};
    for (int tick = 0; tick < 300; tick++) {
      // Cleared each tick so that the hashed value is this tick's contribution alone, not a
      // running sum.
      ch.periodDelta = 0;
      AutoVibratoStep(&ch, &in);
      d.value(ch.periodDelta);
    }
  }
  InstrumentRecord in{};
  // Two points share tick 10, giving a segment of no width, where a slope found by division would
  // divide by zero.
  const EnvelopePoint points[] = {{0, 0}, {3, 64}, {10, 17}, {10, 40}, {30, 5}, {31, 64}};
  std::memcpy(in.volEnvelope, points, sizeof points);
  in.volPointCount = 6;
  in.volEnvFlags = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
  // The sustain point, at tick 30, lies inside the loop from tick 3 to tick 31, so the key release
  // at tick 250 tests how the two interact.
  in.volSustainPoint = 4;
  in.volLoopStart = 1;
  in.volLoopEnd = 5;
  TrackChannel ch{};
  InstrumentReset(&ch, &blankSample);
  for (int tick = 0; tick < 400; tick++) {
    if (tick == 250) ch.keyOff = 1;
    // Once the envelope is done it is no longer stepped, but its last values are still hashed on
    // each remaining tick.
    if (!ch.volEnvDone) EnvelopeStep(&ch, VolumeEnvelopeOf(&in), VolumeEnvelopeStateOf(&ch), UPD_VOLUME);
    d.value(ch.envVolume);
    d.value(ch.volEnvValue);
  }
  d.print("modulators");
}

// Several voices on looping, ping-pong and one-shot samples of 8- and
// 16-bit data, with notes, volume and pan changes, pitch changes and
// rewinds between calls of uneven lengths.
void DigestMix() {
  // The only reset: positions, gains and ramps must carry over from call to call for the digest to
  // cover them.
  ResetVoices();
  const int length = 3000;
  std::vector<std::vector<int16_t>> data(4, std::vector<int16_t>(length + SAMPLE_TAIL_FRAMES, 0));
  SampleRecord samples[4]{};
  const uint8_t kinds[4] = {LOOP_FORWARD, LOOP_PINGPONG, LOOP_NONE, LOOP_PINGPONG};
  uint32_t seed = 12345;
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < length; k++) {
      // A generator of its own, wrapping modulo 2^32, gives the same samples everywhere, which
      // rand() would not.
      seed = seed * 1103515245u + 12345u;
      // Sample 2 holds 8-bit data widened to 16 bits, so 0x12AB becomes 0x1200; that is why its
      // bits field still says 16.
      data[i][k] = static_cast<int16_t>(i == 2 ? (seed >> 16) & 0xFF00 : seed >> 16);
    }
    SampleRecord& s = samples[i];
    s.data = data[i].data();
    s.length = length;
    s.loopKind = kinds[i];
    s.loopStart = kinds[i] == LOOP_NONE ? 0 : 100 * (i + 1);
    s.loopLength = kinds[i] == LOOP_NONE ? length : 700 + 50 * i;
    uint32_t end = s.loopStart + s.loopLength;
    // The frame after the loop's end repeats what plays next: the loop's first frame here
    // (data[0][800] = data[0][100]), and for ping-pong the last one again (data[1][950] =
    // data[1][949]).
    if (s.loopKind == LOOP_FORWARD) data[i][end] = data[i][s.loopStart];
    if (s.loopKind == LOOP_PINGPONG) data[i][end] = data[i][end - 1];
    s.volume = static_cast<uint8_t>(40 + 6 * i);
    s.pan = static_cast<uint32_t>(60 * i + 10);
    s.bits = 16;
  }
  SongRecord song{};
  song.play = &digestPlay;
  song.flags = SONG_LINEAR_FREQ;
  song.globalVolume = 64;
  SongRecord amiga = song;
  amiga.flags = 0;
  std::vector<float> block(2 * 884);
  Digest d;
  for (int call = 0; call < 240; call++) {
    for (int c = 0; c < 6; c++) {
      TrackChannel* ch = &digestPlay.channels[c];
      // The sample moves on every 40 calls whether or not a note starts: channel 0 gets sample 1
      // from call 40, though its next note comes at call 74.
      const SampleRecord* sample = &samples[(c + call / 40) % 4];
      ch->updateFlags = 0;
      if ((call + 7 * c) % 37 == 0) {  // a new note
        InstrumentReset(ch, sample);
        // Channel 1's first note comes at call 30: 4608 - 64 * 5 + 13 = 4301.
        ch->period = 4608 - 64 * ((c * 5 + call) % 30) + 13 * c;
        ch->updateFlags |= UPD_TRIGGER | UPD_FREQ;
      }
      if ((call + c) % 11 == 0) {
        ch->volume = (ch->volume + 17) % 65;
        ch->pan = (ch->pan + 71) % 256;
        ch->envPan = (call * 3 + c) % 65;
        ch->updateFlags |= UPD_VOLUME | UPD_PAN;
      }
      if ((call + c) % 5 == 0) {
        ch->periodDelta = (call % 9) * 8 - 32;
        ch->updateFlags |= UPD_FREQ;
      }
      if ((call * 13 + c) % 97 == 0) ch->updateFlags |= UPD_REWIND;
      // This replaces the period a new note has just set, but UPD_FREQ is raised only by a new
      // note or on every fifth call.
      if (c == 5) ch->period = 1712 - (call % 50) * 3;  // this channel plays Amiga periods
      VoiceUpdate(ch, sample, c == 5 ? &amiga : &song);
    }
    std::fill(block.begin(), block.end(), 0.0f);
    // Lengths run from 1 to 884 frames, the most the block holds: call 0 mixes 1, call 1 mixes
    // 132, call 7 mixes 34.
    int32_t frames = 1 + (call * 131) % 884;
    MixVoices(&digestPlay.voices, block.data(), frames);
    d.bytes(block.data(), sizeof(float) * 2 * static_cast<size_t>(frames));
    // Hashing the voices' state too shows a drift in position or ramp that has not yet reached the
    // sound.
    for (const MixVoice& v : digestPlay.voices.voices) {
      d.value(v.pos);
      d.value(v.posFrac);
      d.value(v.curGainLeft);
      d.value(v.curGainRight);
      d.value(v.rampFramesLeft);
    }
  }
  d.print("mixed-voices");
}

}  // namespace

// The exit code is 0 whatever the digests are; a difference shows only when the outputs of two
// builds are compared.
int main() {
  DigestPeriods();
  DigestSteps();
  DigestEveryLinearRate();
  DigestGains();
  DigestModulators();
  DigestMix();
  return 0;
}
