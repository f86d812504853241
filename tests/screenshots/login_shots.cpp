#include "shots.h"

void renderLoginShots(const ShotWriter&) {}
