// Tones as generated sound through ALSA's default device.
#include "platform/Platform.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <vector>

namespace platform {

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kLatencyUs = 100000;

std::mutex g_recorderMutex;
ToneRecorder g_recorder;

// ALSA reports a missing sound card on standard error; for us that is an ordinary
// case, not worth a line in a terminal or a cron mail.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::vector<int16_t> SineWave(int hz, int ms) {
  size_t count = static_cast<size_t>(kRate) * static_cast<size_t>(ms) / 1000;
  std::vector<int16_t> samples(count);
  // A few milliseconds of fade at both ends, or each tone would start and stop
  // with a click.
  size_t fade = std::min<size_t>(count / 2, kRate / 200);
  const double step = 2.0 * std::numbers::pi * hz / kRate;
  for (size_t i = 0; i < count; ++i) {
    double gain = 1.0;
    if (i < fade) gain = static_cast<double>(i) / fade;
    if (count - 1 - i < fade) gain = static_cast<double>(count - 1 - i) / fade;
    samples[i] = static_cast<int16_t>(std::lround(std::sin(step * static_cast<double>(i)) * gain * 16000.0));
  }
  return samples;
}

}  // namespace

void SetToneRecorder(ToneRecorder recorder) {
  std::lock_guard<std::mutex> lock(g_recorderMutex);
  g_recorder = std::move(recorder);
}

void PlayTone(int hz, int ms) {
  {
    std::unique_lock<std::mutex> lock(g_recorderMutex);
    if (g_recorder) {
      ToneRecorder recorder = g_recorder;
      lock.unlock();
      recorder(hz, ms);
      return;
    }
  }
  const char* quiet = std::getenv("DUBLORA_NO_SOUND");
  if ((quiet && *quiet) || hz <= 0 || ms <= 0 || hz >= static_cast<int>(kRate / 2)) return;

  static std::once_flag quietened;
  std::call_once(quietened, [] { snd_lib_error_set_handler(&QuietAlsa); });

  // Opened without blocking: a device held by another program must not hold up the
  // end of a job. Playing itself may block; that is how one tone follows another.
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  std::vector<int16_t> samples = SineWave(hz, ms);
  size_t done = 0;
  while (done < samples.size()) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}

}  // namespace platform
