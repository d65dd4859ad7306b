#include "face/CharrelEditor.h"

void CharrelEditor::tick() {}

bool CharrelEditor::updateParticles (const ParticleStep&, FaceParticle*, int, float, float) { return false; }
