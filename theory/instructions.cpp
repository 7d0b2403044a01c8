#include "theory/theory.h"

void ShowInstructions() {}
