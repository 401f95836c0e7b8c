#include "scripting/sniplets.h"

#include <optional>
#include <vector>

namespace orv::scripting::sniplets {

const char* const src_sinus = "#!/usr/bin/env python3\n"
                              "from math import sin, cos, pi\n"
                              "\n"
                              "for i in range(0, waveform.nbsteps):\n"
                              "    waveform[i]=sin(i/10.0)";

const char* const src_pulses = "#!/usr/bin/env python3\n"
                               "\n"
                               "for i in range(0 ,waveform.nbsteps):\n"
                               "    waveform[i]=(i//20) % 2";

namespace {

// A script's text with its times written {n}: n seconds, times the script's time unit.
struct ScriptShape {
    const char* text;
    // The times the current step moves by, in order: the start, every delay and ramp.
    std::vector<int> advances;
    // The ramps' length (0: the script has no ramp); a ramp must take at least one step.
    int ramp_time;
};

const ScriptShape analog_shape{"#!/usr/bin/env python3\n"
                               "import random\n"
                               "t.start = {3}\n"
                               "t.ramp_time = {4}\n"
                               "setv(0)\n"
                               "ramp(280)\n"
                               "delay({3})\n"
                               "ramp(0)\n"
                               "delay({50})\n"
                               "# uncomment to get noise\n"
                               "#start,end = (0 , len(waveform))\n"
                               "#for i in range(start,end):\n"
                               "#    waveform[i]=waveform[i] + random.uniform(-0.1, 0.1)",
                               {3, 4, 3, 4, 50},
                               4};

const ScriptShape binary_shape{"#!/usr/bin/env python3\n"
                               "#binary snipplet\n"
                               "\n"
                               "### this does't work YET!\n"
                               "\n"
                               "t.start = {3} #where to start\n"
                               "t.impuls_time = {2} #set default\n"
                               "\n"
                               "setv(0)\n"
                               "delay({2}) # keeps 0 for {2}s\n"
                               "inpuls(1, {5}) # go to {8} in {5}s\n"
                               "delay({3})\n"
                               "inpuls(0)\n"
                               "delay({4})\n"
                               "setv(1)\n"
                               "delay({4})\n"
                               "setv(0)\n"
                               "delay({4})\n",
                               {3, 2, 3, 4, 4, 4},
                               0};

// n times the unit as a script writes it: "0.6", "2", "5E-7".
std::string seconds_text(int n, const std::optional<model::Decimal>& unit) {
    if (!unit) {
        return std::to_string(n);
    }
    std::string text = (model::Decimal::from_int(n) * *unit).to_string();
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// The text with every {n} written as n units (no unit: n seconds).
std::string expand(const ScriptShape& shape, const std::optional<model::Decimal>& unit) {
    std::string out;
    for (const char* p = shape.text; *p != '\0'; ++p) {
        if (*p != '{') {
            out += *p;
            continue;
        }
        int n = 0;
        for (++p; *p != '}'; ++p) {
            n = n * 10 + (*p - '0');
        }
        out += seconds_text(n, unit);
    }
    return out;
}

// The steps of a time, as the script's commands count them, at most `limit`.
std::int64_t steps_of(int n, const model::Decimal& unit, const model::Decimal& period,
                      std::int64_t limit) {
    const model::Decimal steps = model::Decimal::from_string(seconds_text(n, unit)) / period;
    return steps >= model::Decimal::from_int(limit) ? limit : steps.to_int();
}

// Whether the script at this unit ends within the signal (and its ramps take a step).
bool fits(const ScriptShape& shape, const model::Decimal& unit, std::int64_t steps,
          const model::Decimal& period, bool with_ramps) {
    std::int64_t end = 0;
    for (const int advance : shape.advances) {
        end += steps_of(advance, unit, period, steps);
        if (end >= steps) {
            return false;
        }
    }
    return !with_ramps || shape.ramp_time == 0 ||
           steps_of(shape.ramp_time, unit, period, steps) >= 1;
}

std::string scaled(const ScriptShape& shape, std::int64_t steps, const model::Decimal& period) {
    if (steps <= 0 || period.is_zero() || period.is_negative()) {
        return expand(shape, std::nullopt);
    }
    const model::Decimal one = model::Decimal::from_int(1);
    const model::Decimal two = model::Decimal::from_int(2);
    const model::Decimal five = model::Decimal::from_int(5);
    const model::Decimal ten = model::Decimal::from_int(10);
    // 1, 0.5, 0.2, 0.1, 0.05, ... down to far below any period a signal has.
    std::vector<model::Decimal> shorter{one};
    // 2, 5, 10, 20, ...: for ramps longer than their time at a long period.
    std::vector<model::Decimal> longer;
    model::Decimal down = one;
    model::Decimal up = one;
    for (int i = 0; i < 24; ++i) {
        shorter.push_back(down / two);
        shorter.push_back(down / five);
        down = down / ten;
        shorter.push_back(down);
        longer.push_back(up * two);
        longer.push_back(up * five);
        up = up * ten;
        longer.push_back(up);
    }
    const auto unit_text = [&](const model::Decimal& unit) {
        return expand(shape, unit == one ? std::nullopt : std::optional(unit));
    };
    // The own times where they fit, else the largest shorter unit, else (ramps that would take
    // no step) the shortest longer one; failing all, the script ends within the signal.
    for (const model::Decimal& unit : shorter) {
        if (fits(shape, unit, steps, period, true)) {
            return unit_text(unit);
        }
    }
    for (const model::Decimal& unit : longer) {
        if (fits(shape, unit, steps, period, true)) {
            return unit_text(unit);
        }
    }
    for (const model::Decimal& unit : shorter) {
        if (fits(shape, unit, steps, period, false)) {
            return unit_text(unit);
        }
    }
    return unit_text(shorter.back());
}

} // namespace

const std::string src_script = expand(analog_shape, std::nullopt);
const std::string src_bin = expand(binary_shape, std::nullopt);

std::string script_analog(std::int64_t steps, const model::Decimal& period) {
    return scaled(analog_shape, steps, period);
}

std::string script_binary(std::int64_t steps, const model::Decimal& period) {
    return scaled(binary_shape, steps, period);
}

// One paragraph, lines separated by <br>, in a sans-serif font.
const char* const help_analog = "<html><body style=\"font-family:sans-serif;\"><p>"
                                "Available commands:<br>"
                                "<b>ramp</b>(value,time(optional)<br>"
                                "<b>setv</b>(value)<br>"
                                "<b>delay</b>(time)<br>"
                                "<br>"
                                "Other:<br>"
                                "<span style=\"color:#585858;\">#where to start</span><br>"
                                "<b>t.start = 3</b><br>"
                                "#set default<br>"
                                "<b>t.ramp_time = 2</b>"
                                "</p></body></html>";

const char* const help_binary =
    "<html><body style=\"font-family:sans-serif;\"><p>"
    "Help:<br>"
    "<br>"
    "Commands:<br>"
    "<b>inpuls</b>(value,time(optional)<br>"
    "<b>setv</b>(value)<br>"
    "<b>delay</b>(time)<br>"
    "<br>"
    "Other:<br>"
    "<b>t.start = 3</b> <span style=\"color:#585858;\">#where to start</span><br>"
    "<b>t.impuls_time = 2</b> #set default"
    "</p></body></html>";

} // namespace orv::scripting::sniplets
