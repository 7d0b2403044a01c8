/*
 * Puts listener and context into the current run's LearningEar, replacing both.
 */
#include "platform/learning_events.h"

void SetLearningListener(LearningListener listener, void* context) {
  CurrentRun().Get<LearningEar>() = {listener, context};
}
