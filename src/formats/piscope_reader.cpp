/*
 * Loads a piscope text file as 32 signals, either by leaving it to the stream, which fills the
 * container itself, or by parsing the whole file here.
 */
#include "formats/piscope_reader.h"

#include "formats/file_ext.h"
#include "formats/piscope_parser.h"
#include "formats/piscope_stream.h"
#include "model/bsig.h"

namespace orv::formats {

void read_piscope_file(const std::string& filename, model::SignalContainer& all_sig,
                       const Progress& f_update) {
    // A long file opens before it is read to its end when the program asks for it.
    if (open_piscope_stream(filename, all_sig, f_update)) {
        return;
    }
    PiscopeData data = PiscopeParser::read(filename, f_update);
    const model::SamplePeriod period(1, "us");
    model::SignalContainer result;
    result.set_period(period);
    for (int i = 0; i < PiscopeData::nb_signals; ++i) {
        // Moves the transition list out of the parsed data, which holds only an emptied list for
        // signal i afterwards.
        auto sig = model::Bsig::create(data.last_time,
                                       std::move(data.transitions[static_cast<std::size_t>(i)]),
                                       std::to_string(i), "", period, false);
        sig->set_origin(filename, "csv", i);
        result.add_signal(std::move(sig));
    }
    // The caller's container is touched only now, so an error from the parser or from the progress
    // callback leaves it as it was.
    fill_container(all_sig, result);
}

} // namespace orv::formats
