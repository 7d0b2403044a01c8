#include "reset/reset_program.h"

int WeegClnMain() { return 0; }
