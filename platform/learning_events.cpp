/*
 * Holds the single listener and its context, which the header's inline functions read directly.
 */
#include "platform/learning_events.h"

namespace learning_detail {
LearningListener listener = nullptr;
void* context = nullptr;
}  // namespace learning_detail

void SetLearningListener(LearningListener listener, void* context) {
  learning_detail::listener = listener;
  learning_detail::context = context;
}
