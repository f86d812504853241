#include "shots.h"

void renderSplashShots(const ShotWriter&) {}
