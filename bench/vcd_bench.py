#!/usr/bin/python3
"""Value change dump reading against GTKWave's vcd2fst, measured in the same run.

Writes a Verilog test bench (32 units in three clock domains; each unit a 32-bit LFSR, 16- and
24-bit counters, an 8-bit data bus that is x when idle, a tri-state bus, a 3-bit state machine,
a 12-bit address and 1-bit control lines; the bench three clocks, a 64-bit cycle counter and
three reals), simulates it with Icarus Verilog into a dump of about 320 MB (650,000 cycles of
1 ns at a 1 ps time scale), then takes the best of several interleaved runs of:
  - our reader (bench/formats_tool vcd): seconds, memory and the counts of the dump,
  - vcd2fst converting the same dump,
and prints the ratio, the bytes of memory per value change and, with app_bench, the time from
File -> Open to the first painted rows. The dump is removed afterwards (--keep keeps it).
With --baseline, a second build (of an earlier version) is measured in the same runs, so a
change can be judged against the state before it on the same machine at the same time.

    scripts/install-deps.sh --bench        # iverilog and gtkwave (vcd2fst)
    /usr/bin/python3 bench/vcd_bench.py --build build [--cycles 650000] [--seed 1]
    /usr/bin/python3 bench/vcd_bench.py --build build --baseline ../before/build
    /usr/bin/python3 bench/vcd_bench.py --write-only /tmp/a.vcd --seed 2 --cycles 20000

--write-only makes a dump and stops (for looking at it in the program); --dump takes an
existing dump instead of simulating (it is then kept).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

UNITS = 32

TESTBENCH = r"""`timescale 1ns/1ps
// One unit: an idle/request/address/data/done transaction machine. The LFSR scrambles while
// the unit is busy; the data bus is x while idle, the tri-state bus z while not driven.
module unit #(parameter [31:0] SEED = 32'h1) (input clk, input rst);
  reg [31:0] lfsr;
  reg [15:0] cnt16;
  reg [23:0] cnt24;
  reg [7:0] data;
  reg drive;
  wire [7:0] tbus = drive ? lfsr[23:16] : 8'bz;
  reg [2:0] state;
  reg [11:0] addr;
  reg [2:0] beats;
  reg req, ack, valid, done, busy, err, irq;

  // A hash of the cycle number and the seed: the decisions of this unit (an automatic
  // function, so nothing of it is dumped).
  function automatic [31:0] mix(input [63:0] c, input [31:0] s);
    reg [31:0] x;
    begin
      x = c[31:0] ^ (s * 32'h9e3779b1);
      x = x ^ (x >> 16); x = x * 32'h85ebca6b;
      x = x ^ (x >> 13); x = x * 32'hc2b2ae35;
      mix = x ^ (x >> 16);
    end
  endfunction

  always @(posedge clk) begin
    if (rst) begin
      lfsr <= SEED | 1; cnt16 <= 0; cnt24 <= 0; data <= 8'bx; drive <= 0; state <= 0;
      addr <= 0; beats <= 0; req <= 0; ack <= 0; valid <= 0; done <= 0; busy <= 0; err <= 0;
      irq <= 0;
    end else begin
      if (busy) begin
        lfsr <= {lfsr[30:0], lfsr[31] ^ lfsr[21] ^ lfsr[1] ^ lfsr[0]};
        cnt16 <= cnt16 + 1;
      end
      case (state)
        3'd0: if (mix(tb.cyc, SEED) < @START@) begin state <= 1; req <= 1; busy <= 1; end
        3'd1: begin state <= 2; ack <= 1; req <= 0; end
        3'd2: begin state <= 3; ack <= 0; addr <= lfsr[11:0]; beats <= 3'd2 + lfsr[1:0]; end
        3'd3: begin
          valid <= 1; drive <= 1; data <= lfsr[7:0]; addr <= addr + 1;
          if (beats == 0) state <= 4; else beats <= beats - 1;
        end
        3'd4: begin
          state <= 5; valid <= 0; drive <= 0; data <= 8'bx; done <= 1;
          cnt24 <= cnt24 + 1; err <= (lfsr[6:0] == 0); irq <= (cnt24[2:0] == 0);
        end
        default: begin state <= 0; done <= 0; busy <= 0; err <= 0; irq <= 0; end
      endcase
    end
  end
endmodule

module tb;
  reg clk_a = 0, clk_b = 0, clk_c = 0, rst = 1;
  reg [63:0] cyc = 0;
  real vin, temp, phase;
  always #0.5 clk_a = ~clk_a;
  always #0.625 clk_b = ~clk_b;
  always #1 clk_c = ~clk_c;
  always @(posedge clk_a) begin
    cyc <= cyc + 1;
    phase <= phase + 0.01;
    vin <= 1.2 + 0.1 * $sin(phase);
    if (cyc[3:0] == 0) temp <= 40.0 + 0.001 * cyc[15:4];
  end
@UNITS@
  initial begin
    vin = 1.2; temp = 40.0; phase = 0.0;
    $dumpfile("@DUMP@");
    $dumpvars(0, tb);
    #5 rst = 0;
    #@CYCLES@ $finish;
  end
endmodule
"""


def testbench(path_dump, cycles, seed, start):
    units = []
    clocks = ("clk_a", "clk_b", "clk_c")
    for i in range(UNITS):
        unit_seed = (seed * 0x01000193 + i * 0x9E3779B9) & 0xFFFFFFFF
        units.append("  unit #(.SEED(32'h%08x)) u%d(.clk(%s), .rst(rst));"
                     % (unit_seed, i, clocks[i % 3]))
    return (TESTBENCH.replace("@UNITS@", "\n".join(units)).replace("@DUMP@", path_dump)
            .replace("@CYCLES@", str(cycles)).replace("@START@", str(start)))


# Chance per idle cycle that a unit starts a transaction, as a threshold of a 32-bit hash.
START = 0x07000000


def make_dump(path, cycles, seed, workdir):
    src = os.path.join(workdir, "tb_%d.v" % seed)
    sim = os.path.join(workdir, "tb_%d.vvp" % seed)
    with open(src, "w") as f:
        f.write(testbench(path, cycles, seed, START))
    subprocess.run(["iverilog", "-o", sim, src], check=True)
    t0 = time.perf_counter()
    subprocess.run(["vvp", "-n", sim], check=True, stdout=subprocess.DEVNULL)
    print("simulated %d cycles in %.1f s: %s, %.1f MB"
          % (cycles, time.perf_counter() - t0, path, os.path.getsize(path) / 1e6))
    os.remove(src)
    os.remove(sim)


def tool(build, *args):
    exe = os.path.join(build, "bench", "formats_tool")
    res = subprocess.run([exe, *map(str, args)], capture_output=True, text=True, check=True)
    return dict(kv.split("=") for kv in res.stdout.split())


def first_paint(build, dump):
    """Seconds from File -> Open to the first painted rows (best of app_bench's iterations)."""
    exe = os.path.join(build, "bench", "app_bench")
    cmd = [exe, "--vcd", dump, "--benchmark_filter=BM_OpenVcdToFirstPaint",
           "--benchmark_format=console"]
    env = dict(os.environ)
    if shutil.which("xvfb-run"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24"] + cmd
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    res = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if res.returncode != 0:
        print("app_bench failed:", res.stderr.strip()[-500:], file=sys.stderr)
        return None
    best = re.search(r"best_s=([0-9.]+)", res.stdout)
    return float(best.group(1)) if best else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--baseline", metavar="BUILD",
                    help="a build of an earlier version, measured in the same runs")
    ap.add_argument("--workdir", default=None)
    ap.add_argument("--cycles", type=int, default=650000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--keep", action="store_true", help="keep the dump")
    ap.add_argument("--write-only", metavar="VCD", help="only write the dump to this path")
    ap.add_argument("--dump", metavar="VCD", help="measure this dump instead of simulating one")
    args = ap.parse_args()
    for prog in ("iverilog", "vvp"):
        if shutil.which(prog) is None:
            sys.exit("%s is missing: scripts/install-deps.sh installs it" % prog)
    workdir = args.workdir or tempfile.mkdtemp(prefix="orv-vcd-bench-")
    os.makedirs(workdir, exist_ok=True)
    if args.write_only:
        make_dump(os.path.abspath(args.write_only), args.cycles, args.seed, workdir)
        return
    if shutil.which("vcd2fst") is None:
        sys.exit("vcd2fst is missing: scripts/install-deps.sh --bench installs gtkwave")
    dump = args.dump or os.path.join(workdir, "reference_%d.vcd" % args.seed)
    fst = os.path.join(workdir, "reference_%d.fst" % args.seed)
    try:
        if not args.dump:
            make_dump(dump, args.cycles, args.seed, workdir)
        size_mb = os.path.getsize(dump) / 1e6
        builds = [("ours", args.build)]
        if args.baseline:
            builds.append(("baseline", args.baseline))
        best = {name: {} for name, _ in builds}

        def run_tool(name, build):
            res = tool(build, "vcd", dump, 1)
            if not best[name] or float(res["seconds"]) < float(best[name]["seconds"]):
                best[name] = res

        def run_vcd2fst():
            t0 = time.perf_counter()
            subprocess.run(["vcd2fst", dump, fst], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            return time.perf_counter() - t0

        # Interleaved (ours, baseline, theirs, ours, ...), best of each: load from other
        # processes on the machine affects every side alike.
        best_fst = float("inf")
        for _ in range(args.repeats):
            for name, build in builds:
                run_tool(name, build)
            best_fst = min(best_fst, run_vcd2fst())
        paint = {name: first_paint(build, dump) for name, build in builds}

        ours = best["ours"]
        changes = int(ours["value_changes"])
        print("dump: %.1f MB, %d signals, %d value changes, %d bit transitions (+%d in "
              "aliases)" % (size_mb, int(ours["signals"]), changes, int(ours["transitions"]),
                            int(ours["alias_transitions"])))
        print("machine: %d cores, load average %.1f at the end" % (os.cpu_count(),
                                                                   os.getloadavg()[0]))
        print("  vcd2fst               %7.3f s  %7.1f MB/s" % (best_fst, size_mb / best_fst))
        for name, _ in builds:
            res = best[name]
            seconds = float(res["seconds"])
            print("%s:" % name)
            print("  read                  %7.3f s  %7.1f MB/s" % (seconds, size_mb / seconds))
            print("  ratio vcd2fst/read    %7.2f   (target >= 3)" % (best_fst / seconds))
            if paint[name] is not None:
                print("  open to first paint   %7.3f s   (target < 2.5 s)" % paint[name])
            retained = float(res["retained_mb"]) * 1048576
            peak = float(res["peak_mb"]) * 1048576
            print("  memory after the read %7.1f MiB = %5.1f bytes per value change "
                  "(target < 24)" % (retained / 1048576, retained / changes))
            print("  peak memory           %7.1f MiB = %5.1f bytes per value change"
                  % (peak / 1048576, peak / changes))
            if "first_rows_mb" in res:
                rows = float(res["first_rows_mb"]) * 1048576
                print("  with 20 rows decoded  %7.1f MiB = %5.1f bytes per value change "
                      "(what a window showing the first rows holds)" % (rows / 1048576,
                                                                       rows / changes))
            if "compact_mb" in res:
                compact = float(res["compact_mb"])
                print("  compact changes       %7.1f MiB = %5.1f bytes per value change "
                      "(shared by every bit and alias)" % (compact, compact * 1048576 / changes))
            elif "lists_mb" in res:
                lists = float(res["lists_mb"])
                print("  transition lists      %7.1f MiB = %5.1f bytes per value change"
                      % (lists, lists * 1048576 / changes))
    finally:
        if not args.keep:
            for p in ((fst,) if args.dump else (dump, fst)):
                if os.path.exists(p):
                    os.remove(p)
            if args.workdir is None:
                shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
