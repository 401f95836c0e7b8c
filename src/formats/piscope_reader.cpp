#include "formats/piscope_reader.h"

#include "formats/file_ext.h"
#include "formats/piscope_parser.h"
#include "model/bsig.h"

namespace orv::formats {

void read_piscope_file(const std::string& filename, model::SignalContainer& all_sig,
                       const Progress& f_update) {
    const PiscopeData data = PiscopeParser::read(filename, f_update);
    const model::SamplePeriod period(1, "us");
    model::SignalContainer result;
    result.set_period(period);
    for (int i = 0; i < PiscopeData::nb_signals; ++i) {
        const auto& src = data.transitions[static_cast<std::size_t>(i)];
        model::Transitions trans;
        trans.reserve(src.size());
        for (const auto& [step, level] : src) {
            trans.push_back({step, model::Level(level)});
        }
        auto sig = model::Bsig::create(data.last_time, std::move(trans), std::to_string(i), "",
                                       period, false);
        sig->set_origin(filename, "csv", i);
        result.add_signal(std::move(sig));
    }
    fill_container(all_sig, result);
}

} // namespace orv::formats
