#pragma once

// The score-list reset program.
int WeegClnMain();
