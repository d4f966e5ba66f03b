#pragma once

#include "platform/scene/Component.hpp"

namespace lanefall::platform {

// A bar showing a value between a minimum and a maximum. The value is kept inside the range;
// with a maximum below the minimum it sits on the minimum.
class Slider : public Component {
  public:
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }

    void SetMinValue(float v) {
        min_ = v;
        SetValue(value_);
    }
    void SetMaxValue(float v) {
        max_ = v;
        SetValue(value_);
    }
    void SetValue(float v) {
        if (v > max_) v = max_;
        if (!(v >= min_)) v = min_;  // also catches NaN
        value_ = v;
    }

  private:
    float min_ = 0;
    float max_ = 1;
    float value_ = 0;
};

}  // namespace lanefall::platform
