// Audio output: the callback's copying from the queue (silence, gapless playback
// across samples and across buffers, the queue running dry, 16-bit truncation)
// and the device's life through the headless back end.

#include "platform/sdlsnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "headless/headless.h"
#include "foundation/list.h"
#include "audio/sample.h"

namespace {

constexpr uint8_t untouched = 0xA5;  // what SDL's silence is taken to be here

SAMPLE* makeSample(const std::vector<int32_t>& v) {
  SAMPLE* sample = SAMPLENew();
  SAMPLESetLength(sample, static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) sample->samples[i] = v[i];
  return sample;
}

// The callback's view of the output, with a record that no device owns: the
// callback is called directly, one buffer at a time.
class SdlsndCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    snd.queue = LISTNew();
    ASSERT_NE(snd.queue, nullptr);
  }
  void TearDown() override {
    LISTFree(&snd.queue);
    for (SAMPLE*& s : samples) SAMPLEFree(&s);
  }
  SAMPLE* add(const std::vector<int32_t>& v) {
    samples.push_back(makeSample(v));
    return samples.back();
  }
  void queue(SAMPLE* s) { LISTAdd(snd.queue, s); }
  // Runs the callback over a fresh buffer of `values` 16-bit values and returns
  // the raw bytes.
  std::vector<uint8_t> play(int values) {
    std::vector<uint8_t> bytes(static_cast<size_t>(values) * 2, untouched);
    SDLSNDCallback(&snd, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }
  // The same, decoded as little-endian signed values; untouched pairs decode to
  // the silence marker.
  std::vector<int32_t> playValues(int values) {
    const std::vector<uint8_t> bytes = play(values);
    std::vector<int32_t> out;
    for (size_t i = 0; i < bytes.size(); i += 2)
      out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
  }
  static int32_t silence() { return static_cast<int16_t>(untouched | (untouched << 8)); }
  SDLSND snd{};
  std::vector<SAMPLE*> samples;
};

TEST_F(SdlsndCallback, NothingQueuedLeavesTheBufferUntouched) {
  EXPECT_EQ(play(4096), std::vector<uint8_t>(8192, untouched));
  std::vector<uint8_t> bytes(16, untouched);
  queue(add({1, 2, 3}));
  SDLSNDCallback(nullptr, bytes.data(), 16);
  SDLSNDCallback(&snd, bytes.data(), 0);
  SDLSNDCallback(&snd, bytes.data(), -2);
  SDLSNDCallback(&snd, nullptr, 16);
  EXPECT_EQ(bytes, std::vector<uint8_t>(16, untouched));
  EXPECT_EQ(snd.queue->count, 1);
  EXPECT_EQ(snd.position, 0);
}

TEST_F(SdlsndCallback, OneSecondPlaysOverExactlyItsLengthAcrossBuffers) {
  std::vector<int32_t> second(44100);
  for (int32_t i = 0; i < 44100; ++i) second[i] = (i * 37) % 60000 - 30000;
  queue(add(second));
  std::vector<int32_t> heard;
  for (int n : {4096, 1, 333, 4096, 17, 30000, 5556}) {  // 44099 values
    const std::vector<int32_t> part = playValues(n);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  EXPECT_EQ(snd.queue->count, 1);
  EXPECT_EQ(snd.position, 44099);
  const std::vector<int32_t> last = playValues(3);
  EXPECT_EQ(last, (std::vector<int32_t>{second[44099], silence(), silence()}));
  heard.push_back(last[0]);
  EXPECT_EQ(heard, second);
  EXPECT_EQ(snd.queue->count, 0);
  EXPECT_EQ(snd.position, 0);
}

TEST_F(SdlsndCallback, QueueRunningDryLeavesTheRestSilentAndTheNextSampleStartsAtItsStart) {
  queue(add({1, -2, 3}));
  EXPECT_EQ(playValues(5), (std::vector<int32_t>{1, -2, 3, silence(), silence()}));
  EXPECT_EQ(playValues(2), (std::vector<int32_t>{silence(), silence()}));
  queue(add({7, 8, 9}));
  EXPECT_EQ(playValues(2), (std::vector<int32_t>{7, 8}));
}

TEST_F(SdlsndCallback, SameSampleQueuedThreeTimesPlaysBackToBackAndChangesAreHeard) {
  SAMPLE* loop = add({1, 2, 3, 4, 5});
  for (int i = 0; i < 3; ++i) queue(loop);
  EXPECT_EQ(playValues(7), (std::vector<int32_t>{1, 2, 3, 4, 5, 1, 2}));
  for (int32_t i = 0; i < 5; ++i) loop->samples[i] *= 10;
  EXPECT_EQ(playValues(9), (std::vector<int32_t>{30, 40, 50, 10, 20, 30, 40, 50, silence()}));
  EXPECT_EQ(snd.queue->count, 0);
}

TEST_F(SdlsndCallback, GaplessAcrossDifferentSamplesAndEmptyOnesGiveOneZero) {
  queue(add({1, 2}));
  queue(add({}));
  queue(add({3}));
  EXPECT_EQ(playValues(5), (std::vector<int32_t>{1, 2, 0, 3, silence()}));
}

TEST_F(SdlsndCallback, ValuesAreWrittenAsTheirLowSixteenBitsLittleEndian) {
  queue(add({40000, -2, 0x12345, 32767, -32768, -65536}));
  EXPECT_EQ(play(6), (std::vector<uint8_t>{0x40, 0x9C, 0xFE, 0xFF, 0x45, 0x23, 0xFF, 0x7F,
                                           0x00, 0x80, 0x00, 0x00}));
}

TEST_F(SdlsndCallback, OddByteLengthLeavesTheLastByte) {
  queue(add({0x0102, 0x0304}));
  std::vector<uint8_t> bytes(3, untouched);
  SDLSNDCallback(&snd, bytes.data(), 3);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0x01, untouched}));
  EXPECT_EQ(snd.position, 1);
}

// The callback in its plain form: value by value through SAMPLEGet.
void plainCallback(SDLSND* snd, uint8_t* buffer, int length) {
  if (snd == nullptr || buffer == nullptr || length <= 0) return;
  if (snd->queue == nullptr || snd->queue->count == 0) return;
  auto* head = static_cast<const SAMPLE*>(LISTGet(snd->queue, 0));
  for (int n = length / 2; n > 0; --n, buffer += 2) {
    const auto v = static_cast<uint32_t>(SAMPLEGet(head, snd->position));
    buffer[0] = static_cast<uint8_t>(v & 0xFFu);
    buffer[1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
    snd->position += 1;
    if (head == nullptr || snd->position >= head->length) {
      LISTRemove(snd->queue, 0);
      snd->position = 0;
      if (snd->queue->count == 0) break;
      head = static_cast<const SAMPLE*>(LISTGet(snd->queue, 0));
    }
  }
}

// Random queues (empty samples, null entries, a sample without storage, values
// of any size) played in buffers of random lengths, odd ones included, and from
// odd positions, against the plain form.
TEST_F(SdlsndCallback, RunsMatchThePlainFormOnRandomQueues) {
  uint32_t state = 7130;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int32_t length : {0, 1, 7, 8, 9, 4095, 4096, 9000}) {
    std::vector<int32_t> v(static_cast<size_t>(length));
    for (int32_t& x : v) x = static_cast<int32_t>(next());
    add(v);
  }
  samples[2]->length = 5;  // storage for 7 values, 5 in use
  SAMPLE* bare = add({1, 2, 3});
  std::free(bare->samples);  // plays as zeros for its length
  bare->samples = nullptr;
  SDLSND plain{};
  plain.queue = LISTNew();
  for (int round = 0; round < 300; ++round) {
    while (snd.queue->count < 3) {
      const uint32_t pick = next() % (samples.size() + 1);
      SAMPLE* s = pick < samples.size() ? samples[pick] : nullptr;
      LISTAdd(snd.queue, s);
      LISTAdd(plain.queue, s);
    }
    if (round % 17 == 5) snd.position = plain.position = static_cast<int32_t>(next() % 12000) - 2;
    const int bytes = static_cast<int>(next() % 20000);
    std::vector<uint8_t> fast(static_cast<size_t>(bytes) + 1, untouched);
    std::vector<uint8_t> slow = fast;
    SDLSNDCallback(&snd, fast.data(), bytes);
    plainCallback(&plain, slow.data(), bytes);
    ASSERT_EQ(fast, slow) << "round " << round;
    ASSERT_EQ(snd.position, plain.position);
    ASSERT_EQ(snd.queue->count, plain.queue->count);
    for (int32_t i = 0; i < snd.queue->count; ++i) ASSERT_EQ(snd.queue->items[i], plain.queue->items[i]);
  }
  LISTFree(&plain.queue);
}

// Bytes the device played, collected by the back end's audio hook.
void collect(const uint8_t* bytes, int length, void* user) {
  auto* heard = static_cast<std::vector<uint8_t>*>(user);
  heard->insert(heard->end(), bytes, bytes + length);
}

// The output over the headless device, whose buffers fall due as virtual time
// passes and play on this thread.
class SdlsndDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    HEADLESSReset();
    HEADLESSSetAudioHook(collect, &heard);
    ASSERT_NE(snd = SDLSNDNew(), nullptr);
  }
  void TearDown() override {
    if (snd != nullptr) SDLSNDFree(&snd);
    for (SAMPLE*& s : samples) SAMPLEFree(&s);
    HEADLESSReset();
  }
  SAMPLE* add(const std::vector<int32_t>& v) {
    samples.push_back(makeSample(v));
    return samples.back();
  }
  std::vector<int32_t> heardValues() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
      out.push_back(static_cast<int16_t>(heard[i] | (heard[i + 1] << 8)));
    return out;
  }
  SDLSND* snd = nullptr;
  std::vector<uint8_t> heard;
  std::vector<SAMPLE*> samples;
};

TEST_F(SdlsndDevice, NewDevicePlaysSilenceInBuffersOf4096Values) {
  EXPECT_EQ(snd->rate, 44100);
  EXPECT_EQ(snd->depth, 16);
  EXPECT_EQ(snd->sign, 's');
  EXPECT_EQ(snd->endian, 'l');
  EXPECT_EQ(snd->position, 0);
  ASSERT_NE(snd->queue, nullptr);
  EXPECT_EQ(SDLSNDQueueCount(snd), 0);
  HEADLESSPumpAudio();
  EXPECT_EQ(heard, std::vector<uint8_t>(8192, 0));
}

TEST_F(SdlsndDevice, QueuedSamplesPlayBackToBackAsTimePasses) {
  std::vector<int32_t> first(5000), second(30000);
  for (int32_t i = 0; i < 5000; ++i) first[i] = i - 2500;
  for (int32_t i = 0; i < 30000; ++i) second[i] = 30000 - 2 * i;
  SDLSNDPlaySAMPLE(snd, add(first));
  SDLSNDPlaySAMPLE(snd, add(second));
  EXPECT_EQ(SDLSNDQueueCount(snd), 2);
  SDL_Delay(1000);  // ten buffers fall due: 40960 values
  std::vector<int32_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  expected.resize(40960, 0);
  EXPECT_EQ(heardValues(), expected);
  EXPECT_EQ(SDLSNDQueueCount(snd), 0);
}

TEST_F(SdlsndDevice, PlayIgnoresNullsAndRecreatesAMissingQueue) {
  SAMPLE* sample = add({1, 2});
  SDLSNDPlaySAMPLE(nullptr, sample);
  SDLSNDPlaySAMPLE(snd, nullptr);
  EXPECT_EQ(SDLSNDQueueCount(snd), 0);
  EXPECT_EQ(SDLSNDQueueCount(nullptr), 0);
  LISTFree(&snd->queue);
  EXPECT_EQ(SDLSNDQueueCount(snd), 0);
  SDLSNDPlaySAMPLE(snd, sample);
  EXPECT_EQ(SDLSNDQueueCount(snd), 1);
  HEADLESSPumpAudio();
  std::vector<int32_t> played = heardValues();
  played.resize(3);
  EXPECT_EQ(played, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(SdlsndDevice, OnlyOneDeviceOpensAndFreeClosesIt) {
  EXPECT_EQ(SDLSNDNew(), nullptr);  // the device is taken
  SDLSNDFree(&snd);
  EXPECT_EQ(snd, nullptr);
  SDLSNDFree(&snd);
  SDLSNDFree(nullptr);
  ASSERT_NE(snd = SDLSNDNew(), nullptr);  // closed, so it opens again
}

}  // namespace
