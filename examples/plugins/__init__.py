"""Example plug-in package for Orvalis.

Installed as the folder "plugins" beside the program, it is loaded once at start-up and:

* registers a reader for ".sigtxt" files, a simple text format:

      # period 10 ms
      speed  valve
      0.0    0
      1.5    1

  one optional "# period <value> <unit>" line, a line of names, then one line of numbers per
  step; columns of 0 and 1 become binary signals, the others analog ones;
* adds "Mark maximum" to the signal context menu: a session marker at the maximum of each
  selected analog signal;
* has a plugin_main (Edit -> Run plugin) that adds the derived signal "<name>.diff", the step
  to step difference of the first selected analog signal (or of the first analog signal).
"""
import logging

import orvalis

log = logging.getLogger("plugin")


def read_sigtxt(filename, all_sig, f_update=None):
    """Reader contract of the file registry: fills `all_sig` from the file."""
    period = orvalis.SamplePeriod(1, "ms")
    names = None
    rows = []
    with open(filename, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text:
                continue
            if text.startswith("#"):
                words = text[1:].split()
                if len(words) == 3 and words[0] == "period":
                    period = orvalis.SamplePeriod(int(words[1]), words[2])
                continue
            if names is None:
                names = text.split()
                continue
            fields = text.split()
            if len(fields) != len(names):
                raise ValueError("line %d has %d values for %d names"
                                 % (number, len(fields), len(names)))
            rows.append([int(v) if v in ("0", "1") else float(v) for v in fields])
    if not names or not rows:
        raise ValueError("%s holds no signals" % filename)
    all_sig.period = period
    for column, name in enumerate(names):
        values = [row[column] for row in rows]
        if orvalis.isdigital(values):
            sig = orvalis.Bsig(len(values), orvalis.make_transitions(values), name=name,
                               period=period)
        else:
            sig = orvalis.Asig(data=[float(v) for v in values], name=name, period=period)
        all_sig.add_signal(sig)
    return all_sig, "sigtxt"


def mark_maximum():
    """Context-menu entry: a session marker at the maximum of each selected analog signal."""
    manager = orvalis.PluginActionManager()
    view = manager.view
    for sig in manager.selected:
        if sig.isdigital:
            continue
        data = sig.get_data()
        if len(data) == 0:
            continue
        step = int(data.argmax())
        view.add_stepsmarker2(step, "max %s = %g" % (sig.name, data[step]))
        view.actualstep = step
        log.info("maximum of %s at step %d", sig.name, step)


def plugin_main(view):
    """Edit -> Run plugin: adds "<name>.diff" for the first selected analog signal."""
    analog = [s for s in view.selected() if not s.isdigital] or \
             [s for s in view if not s.isdigital]
    if not analog:
        return "no analog signal to derive from"
    source = analog[0]
    data = source.get_data()
    diff = [0.0] + [float(b - a) for a, b in zip(data[:-1], data[1:])]
    name = source.name + ".diff"
    if name in view:
        return "%s is there already" % name
    view.add_signal(orvalis.Asig(view.nbsteps, data=diff, name=name, period=view.period))
    return "added %s" % name


orvalis.FileManager().register(read_sigtxt, ".sigtxt", "Signal text (plugin example)")
orvalis.PluginActionManager().add_action("Mark maximum", mark_maximum)
