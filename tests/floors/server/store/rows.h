#pragma once
#include "server/teacher/page.h"
