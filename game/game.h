// Zakreken, the falling-equation game.
#pragma once

void RunGameMenu();
