/*
 * Computes the squares of a burst from the elapsed time, the burst number and the square's index,
 * so no state is stored per square. Play records the host's time and moves on to the next burst
 * number; GetParticle derives position, size and colour from these whenever it is asked. A burst
 * ends by the clock passing its duration, without playing_ being cleared. The loader function at
 * the end creates the component from a template node.
 */
#include "platform/draw/ParticleEffect.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "platform/base/Json.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall::platform {

namespace {

// A well-spread 32-bit hash; the same burst always looks the same.
std::uint32_t mix(std::uint32_t x) {
    // Each step can be undone (a shift folded in by xor, a multiplication by an odd number modulo
    // 2^32), so different inputs keep different hashes.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Keeps the top 24 bits, which a float holds exactly, so the result lies in [0, 1) and does not
// round up to 1.
float unit(std::uint32_t h) {
    return static_cast<float>(h >> 8) / static_cast<float>(1U << 24);
}

}  // namespace

void ParticleEffect::Play() {
    start_ = gameObject().scene().host().Time();
    // A new number changes the seeds, so a replayed effect spreads differently from the burst
    // before it.
    ++burst_;
    playing_ = true;
}

float ParticleEffect::Elapsed() const {
    return playing_ ? static_cast<float>(gameObject().scene().host().Time() - start_) : 0.0f;
}

bool ParticleEffect::isPlaying() const {
    return playing_ && Elapsed() < duration;
}

ParticleEffect::Particle ParticleEffect::GetParticle(std::int32_t i) const {
    // Progress from 0 to 1, capped so that a late call gets the faded end state. A duration of 0
    // counts as finished instead of being divided by.
    float t = duration > 0 ? std::fmin(Elapsed() / duration, 1.0f) : 1.0f;
    // Unsigned arithmetic wraps by definition. The seed does not depend on time, so a square keeps
    // its direction, pace and size from frame to frame.
    std::uint32_t seed = mix(burst_ * 0x9e3779b9U + static_cast<std::uint32_t>(i));
    float jitter = unit(seed), pace = unit(mix(seed + 1)), grain = unit(mix(seed + 2));
    float n = count > 0 ? static_cast<float>(count) : 1.0f;
    // Each square has its own slice of the circle and strays over at most 0.8 of it: with 12
    // squares, slices of 30 degrees and a jitter below 24, so neighbours keep their order.
    float angle = 2 * std::numbers::pi_v<float> * (static_cast<float>(i) + 0.8f * jitter) / n;
    // Fast at first, slowing down as the squares fade.
    float travel = speed * (0.5f + 0.5f * pace) * duration * t * (1 - 0.5f * t);
    Color c = startColor;
    c.a *= 1 - t;
    return {{std::cos(angle) * travel, std::sin(angle) * travel}, size * (0.6f + 0.4f * grain), c};
}

void RegisterParticleNodeKey(TemplateLoader& loader) {
    loader.AddNodeKey("particles", [](GameObject& object, const Json& value) {
        if (!value.is_object()) throw std::invalid_argument("expected an object");
        if (object.GetComponent<ParticleEffect>() != nullptr)
            throw std::invalid_argument("the node already has particles");
        Color color{1, 1, 1, 1};
        float duration = 0.5f, size = 16, speed = 500;
        std::int32_t count = 12;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            if (key != "color" && key != "duration" && key != "count" && key != "size" &&
                key != "speed")
                throw std::invalid_argument("unknown member '" + key + "'");
            try {
                if (key == "color") color = it->get<Color>();
                if (key == "duration") duration = it->get<float>();
                if (key == "count") count = it->get<std::int32_t>();
                if (key == "size") size = it->get<float>();
                if (key == "speed") speed = it->get<float>();
            } catch (const std::exception& e) {
                // Rethrown with the member's name, which the conversion error itself need not
                // contain.
                throw std::invalid_argument("'" + key + "': " + e.what());
            }
        }
        // Written as a negation so that NaN is rejected too, as for the size below.
        if (!(duration > 0)) throw std::invalid_argument("'duration': must be above 0");
        if (count < 0 || count > 1000)
            throw std::invalid_argument("'count': expected 0 to 1000 squares");
        if (!(size >= 0)) throw std::invalid_argument("'size': must not be negative");
        // Added only after every check has passed, so a rejected value leaves no half-configured
        // component on the object.
        auto& effect = object.AddComponent<ParticleEffect>();
        effect.startColor = color;
        effect.duration = duration;
        effect.count = count;
        effect.size = size;
        effect.speed = speed;
    });
}

}  // namespace lanefall::platform
