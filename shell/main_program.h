#pragma once
#include <cstdint>

// The learning program: start-up, intro, welcome, the main menu loop.
int WeegMain();

void RunIntro();
void ShowWelcome(uint8_t& soundOn);
void ShowMainMenu(char& choice);
void ShowJokeScreen();
