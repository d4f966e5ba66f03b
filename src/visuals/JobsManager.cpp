#include "visuals/JobsManager.hpp"

#include <algorithm>

#include "platform/Engine.hpp"

namespace lanefall {

const std::vector<platform::Vector3>& JobsManager::IniVectorArray(platform::Vector3 MinValue,
                                                                  platform::Vector3 MaxValue,
                                                                  RandomType RandType, int Lenght) {
    DisposeVector3();
    thisArray.emplace(static_cast<std::size_t>(std::max(Lenght, 0)));
    platform::Random& random = engine().random();
    for (platform::Vector3& v : *thisArray) {
        switch (RandType) {
            case RandomType::Standard: {
                // Drawn one by one so the order of the draws is x, y, z.
                float x = random.Range(MinValue.x, MaxValue.x);
                float y = random.Range(MinValue.y, MaxValue.y);
                float z = random.Range(MinValue.z, MaxValue.z);
                v = {x, y, z};
                break;
            }
            case RandomType::Clamp:
                v = random.Range(0, 2) == 0 ? MinValue : MaxValue;
                break;
            case RandomType::Nothing:
                v = MaxValue;
                break;
            default:
                break;  // any other value leaves the element at zero
        }
    }
    return *thisArray;
}

}  // namespace lanefall
