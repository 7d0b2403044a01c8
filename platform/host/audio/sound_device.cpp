#include "platform/host/audio/speaker_output.h"

namespace host {
namespace {

class SilentOutput : public SpeakerOutput {
 public:
  void SetFrequency(int, int64_t) override {}
};

}  // namespace

std::unique_ptr<SpeakerOutput> OpenSoundDevice() { return std::make_unique<SilentOutput>(); }

}  // namespace host
