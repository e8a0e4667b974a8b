// Audio output: the callback's copying from the queue (silence, gapless playback
// across samples and across buffers, the queue running dry, 16-bit truncation)
// and the device's life through the headless back end.

#include "sdlsnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "headless.h"
#include "list.h"
#include "sample.h"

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
class CallbackTest : public ::testing::Test {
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

TEST_F(CallbackTest, NothingQueuedLeavesTheBufferUntouched) {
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

TEST_F(CallbackTest, OneSecondPlaysOverExactlyItsLengthAcrossBuffers) {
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

TEST_F(CallbackTest, QueueRunningDryLeavesTheRestSilentAndTheNextSampleStartsAtItsStart) {
  queue(add({1, -2, 3}));
  EXPECT_EQ(playValues(5), (std::vector<int32_t>{1, -2, 3, silence(), silence()}));
  EXPECT_EQ(playValues(2), (std::vector<int32_t>{silence(), silence()}));
  queue(add({7, 8, 9}));
  EXPECT_EQ(playValues(2), (std::vector<int32_t>{7, 8}));
}

TEST_F(CallbackTest, SameSampleQueuedThreeTimesPlaysBackToBackAndChangesAreHeard) {
  SAMPLE* loop = add({1, 2, 3, 4, 5});
  for (int i = 0; i < 3; ++i) queue(loop);
  EXPECT_EQ(playValues(7), (std::vector<int32_t>{1, 2, 3, 4, 5, 1, 2}));
  for (int32_t i = 0; i < 5; ++i) loop->samples[i] *= 10;
  EXPECT_EQ(playValues(9), (std::vector<int32_t>{30, 40, 50, 10, 20, 30, 40, 50, silence()}));
  EXPECT_EQ(snd.queue->count, 0);
}

TEST_F(CallbackTest, GaplessAcrossDifferentSamplesAndEmptyOnesGiveOneZero) {
  queue(add({1, 2}));
  queue(add({}));
  queue(add({3}));
  EXPECT_EQ(playValues(5), (std::vector<int32_t>{1, 2, 0, 3, silence()}));
}

TEST_F(CallbackTest, ValuesAreWrittenAsTheirLowSixteenBitsLittleEndian) {
  queue(add({40000, -2, 0x12345, 32767, -32768, -65536}));
  EXPECT_EQ(play(6), (std::vector<uint8_t>{0x40, 0x9C, 0xFE, 0xFF, 0x45, 0x23, 0xFF, 0x7F,
                                           0x00, 0x80, 0x00, 0x00}));
}

TEST_F(CallbackTest, OddByteLengthLeavesTheLastByte) {
  queue(add({0x0102, 0x0304}));
  std::vector<uint8_t> bytes(3, untouched);
  SDLSNDCallback(&snd, bytes.data(), 3);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0x01, untouched}));
  EXPECT_EQ(snd.position, 1);
}

// Bytes the device played, collected by the back end's audio hook.
void collect(const uint8_t* bytes, int length, void* user) {
  auto* heard = static_cast<std::vector<uint8_t>*>(user);
  heard->insert(heard->end(), bytes, bytes + length);
}

// The output over the headless device, whose buffers fall due as virtual time
// passes and play on this thread.
class DeviceTest : public ::testing::Test {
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

TEST_F(DeviceTest, NewDevicePlaysSilenceInBuffersOf4096Values) {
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

TEST_F(DeviceTest, QueuedSamplesPlayBackToBackAsTimePasses) {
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

TEST_F(DeviceTest, PlayIgnoresNullsAndRecreatesAMissingQueue) {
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

TEST_F(DeviceTest, OnlyOneDeviceOpensAndFreeClosesIt) {
  EXPECT_EQ(SDLSNDNew(), nullptr);  // the device is taken
  SDLSNDFree(&snd);
  EXPECT_EQ(snd, nullptr);
  SDLSNDFree(&snd);
  SDLSNDFree(nullptr);
  ASSERT_NE(snd = SDLSNDNew(), nullptr);  // closed, so it opens again
}

}  // namespace
