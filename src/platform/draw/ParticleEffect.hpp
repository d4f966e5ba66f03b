#pragma once

#include <cstdint>

#include "platform/base/Math.hpp"
#include "platform/scene/Component.hpp"

namespace lanefall::platform {

class TemplateLoader;

// A burst of small squares flying out from the object's centre, in the start colour, fading
// out over the duration. Play starts a new burst (cutting a running one short).
class ParticleEffect : public Component {
  public:
    Color startColor{1, 1, 1, 1};
    float duration = 0.5f;  // seconds
    std::int32_t count = 12;
    float size = 16;    // side of a square, in layout units
    float speed = 500;  // layout units per second at the start of the burst

    void Play();
    void Stop() { playing_ = false; }
    bool isPlaying() const;
    // Seconds since the burst started.
    float Elapsed() const;

    struct Particle {
        Vector2 offset;  // from the object's centre, unscaled
        float size;
        Color color;
    };
    // Square i (0 <= i < count) of the running burst. The spread is drawn from a hash of the
    // burst number, never from the game's random source, so drawing changes no game outcome.
    Particle GetParticle(std::int32_t i) const;

    void OnDisable() override { Stop(); }

  private:
    double start_ = 0;
    std::uint32_t burst_ = 0;
    bool playing_ = false;
};

// Adds "particles": { "color", "duration", "count", "size", "speed" } to a loader.
void RegisterParticleNodeKey(TemplateLoader& loader);

}  // namespace lanefall::platform
