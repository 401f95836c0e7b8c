#include "scripting/sniplets.h"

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

const char* const src_script = "#!/usr/bin/env python3\n"
                               "import random\n"
                               "t.start = 3\n"
                               "t.ramp_time = 4\n"
                               "setv(0)\n"
                               "ramp(280)\n"
                               "delay(3)\n"
                               "ramp(0)\n"
                               "delay(50)\n"
                               "# uncomment to get noise\n"
                               "#start,end = (0 , len(waveform))\n"
                               "#for i in range(start,end):\n"
                               "#    waveform[i]=waveform[i] + random.uniform(-0.1, 0.1)";

const char* const src_bin = "#!/usr/bin/env python3\n"
                            "#binary snipplet\n"
                            "\n"
                            "### this does't work YET!\n"
                            "\n"
                            "t.start = 3 #where to start\n"
                            "t.impuls_time = 2 #set default\n"
                            "\n"
                            "setv(0)\n"
                            "delay(2) # keeps 0 for 2s\n"
                            "inpuls(1, 5) # go to 8 in 5s\n"
                            "delay(3)\n"
                            "inpuls(0)\n"
                            "delay(4)\n"
                            "setv(1)\n"
                            "delay(4)\n"
                            "setv(0)\n"
                            "delay(4)\n";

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
