#pragma once

// What happens at the join of two songs that are one continuous tone: the tone made and split
// at a sample that is no frame boundary, both halves encoded (flac, or mp3 with its encoder
// delay and padding tags), played one after the other through the program's engine into a WAV
// file, and the join in that file searched for silence or a jump. Shared by the gapless
// benchmark and its test.

#include <QString>

#include <optional>

namespace GaplessJoin {

constexpr int kRate = 44100;
constexpr int kToneHz = 225;  // a whole number of samples per period at kRate

struct Pair {
  QString first;
  QString second;
  qint64 splitSample = 0;  // where the first half ends in the tone
};

// The two halves of a three-second tone as `format` ("flac" or "mp3") in `dir`; none with
// *error set when an encoder failed. `dropped` samples at the start of the second half are
// left out (a gap the measurement must find).
std::optional<Pair> makePair(const QString &dir, const QString &format, QString *error, int dropped = 0);

// Plays both halves through the engine (MpvAudioPlayer, with its file output) into `wav`, to
// the end of the second. False with *error set on failure.
bool render(const Pair &pair, const QString &wav, QString *error);

struct Join {
  double gapMs = 0;      // the silence at the join, else the time the tone jumped by there
  double silenceMs = 0;  // the longest near-silent stretch around the join
  double shiftMs = 0;    // how far the tone after the join is out of step with the tone before
};

// Looks at the join of `pair` in `wav`; none with *error set when the file holds no tone.
std::optional<Join> measure(const QString &wav, const Pair &pair, QString *error);

}  // namespace GaplessJoin
