/*
 * Passes each report through to the wrapped display, sums the iteration runs in m_totals, and
 * prints a table of ratios after the display has finished. The sums are keyed by function name,
 * then by a string of arguments and threads, so two cases meet only where those strings are equal.
 * PrintRatios walks the registered ratios and divides the per-iteration value of ours by that of
 * the peer. A side without a usable value gets a word in its cell instead, and the ratio stays
 * "-".
 */
#include "ratioreporter.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace bench {

namespace {

    // What tells two runs of one case apart besides repetitions and the
    // iteration count: their arguments and threads.
    std::string ArgumentsOf(benchmark::BenchmarkReporter::Run const& run)
    {
        // Arguments "100" with threads "threads:4" give "100/threads:4"; without arguments the
        // slash is dropped. Other parts of the run's name, such as min_time and time_type, stay
        // out, so two sides registered with different settings still match.
        std::string key = run.run_name.args;
        if (!run.run_name.threads.empty())
            key += (key.empty() ? "" : "/") + run.run_name.threads;
        return key;
    }

    // The unit is chosen before rounding: 0.0025 gives "2.500 ms", while 0.9999999 is still below
    // one second and prints as "1000.000 ms". Zero ends in the last branch as "0.0 ns".
    std::string Seconds(double seconds)
    {
        char text[32];
        if (seconds >= 1)
            std::snprintf(text, sizeof text, "%.3f s", seconds);
        else if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        else if (seconds >= 1e-6)
            std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
        else
            std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
        return text;
    }

    std::string Number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }

} // namespace

RatioReporter::RatioReporter(benchmark::BenchmarkReporter* display)
    : m_display(display)
{
}

bool RatioReporter::ReportContext(Context const& context) { return m_display->ReportContext(context); }

void RatioReporter::ReportRuns(std::vector<Run> const& runs)
{
    m_display->ReportRuns(runs);
    for (Run const& run : runs) {
        // Aggregates such as mean and median are derived from the same repetitions and would count
        // them twice.
        if (run.run_type != Run::RT_Iteration)
            continue;
        // Indexing creates the entry before the error check, so a case whose runs all failed is
        // later shown as "failed", not as "not run".
        Totals& totals = m_totals[run.run_name.function_name][ArgumentsOf(run)];
        if (run.error_occurred) {
            ++totals.failed;
            continue;
        }
        double const iterations = static_cast<double>(run.iterations);
        // Accumulated times cover the whole run, so they are summed undivided: 100 iterations in 1
        // s and 300 in 2 s come out as 3 s / 400 = 7.5 ms.
        totals.realSeconds += run.real_accumulated_time;
        totals.cpuSeconds += run.cpu_accumulated_time;
        totals.iterations += iterations;
        // Counters arrive as the run reports them (per iteration, or whole):
        // weighted by iterations, longer runs count for more.
        for (auto const& [name, counter] : run.counters)
            totals.counterSums[name] += counter.value * iterations;
        ++totals.repetitions;
    }
}

void RatioReporter::Finalize()
{
    // The display writes its own ending first, so the table cannot land in the middle of its
    // output.
    m_display->Finalize();
    // A table in the console's stream; beside a machine-read format, on the
    // error stream so that the format stays readable.
    bool const console = dynamic_cast<benchmark::ConsoleReporter*>(m_display) != nullptr;
    std::ostream& out = console ? m_display->GetOutputStream() : m_display->GetErrorStream();
    PrintRatios(out);
}

void RatioReporter::PrintRatios(std::ostream& out) const
{
    if (Ratios().empty())
        return;
    struct Row {
        std::string name, measure, ours, peer, ratio;
    };
    std::vector<Row> rows;
    for (Ratio const& ratio : Ratios()) {
        std::string const measure = ratio.measure == Measure::RealTime ? "time"
            : ratio.measure == Measure::CpuTime                        ? "cpu"
                                                                       : ratio.counter;
        auto const ours = m_totals.find(ratio.ours);
        auto const peer = m_totals.find(ratio.peer);
        if (ours == m_totals.end() || peer == m_totals.end()) {
            rows.push_back({ ratio.ours + " / " + ratio.peer, measure, ours == m_totals.end() ? "not run" : "",
                peer == m_totals.end() ? "not run" : "", "-" });
            continue;
        }
        // The argument sets of ours decide the rows; a set that only the peer ran gets none.
        for (auto const& [arguments, oursTotals] : ours->second) {
            std::string const name
                = ratio.ours + " / " + ratio.peer + (arguments.empty() ? "" : " [" + arguments + "]");
            auto const peerTotals = peer->second.find(arguments);
            if (peerTotals == peer->second.end()) {
                rows.push_back({ name, measure, "", "not run", "-" });
                continue;
            }
            // Fills the cell's text and returns the value per iteration, or -1 when there is none,
            // which the check before the division keeps out.
            auto value = [&](Totals const& totals, std::string& text) {
                if (totals.repetitions == 0 || totals.iterations == 0) {
                    text = "failed";
                    return -1.0;
                }
                double result = 0;
                if (ratio.measure == Measure::Counter) {
                    auto const sum = totals.counterSums.find(ratio.counter);
                    if (sum == totals.counterSums.end()) {
                        text = "no counter";
                        return -1.0;
                    }
                    // Undoes the weighting from ReportRuns: a counter of 10 over 100 iterations
                    // and 20 over 300 gives (1000 + 6000) / 400 = 17.5.
                    result = sum->second / totals.iterations;
                    text = Number(result);
                } else {
                    result = (ratio.measure == Measure::RealTime ? totals.realSeconds : totals.cpuSeconds)
                        / totals.iterations;
                    text = Seconds(result);
                }
                // Three good repetitions of 1000 iterations on average and one failed read "2.500
                // ms (3x1000, 1 failed)".
                text += " (" + std::to_string(totals.repetitions) + "x" + Number(totals.iterations / totals.repetitions)
                    + (totals.failed ? ", " + std::to_string(totals.failed) + " failed" : "") + ")";
                return result;
            };
            Row row { name, measure, "", "", "-" };
            double const oursValue = value(oursTotals, row.ours);
            double const peerValue = value(peerTotals->second, row.peer);
            // Ours may be zero, which gives "0.000"; a peer of zero cannot be divided by and
            // leaves "-".
            if (oursValue >= 0 && peerValue > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.3f", oursValue / peerValue);
                row.ratio = text;
            }
            rows.push_back(row);
        }
    }
    Row const header { "ours / peer", "measure", "ours (repetitions x iterations)", "peer", "ratio" };
    // The ratio column comes last and is not padded, so it needs no width.
    size_t widths[4] = { header.name.size(), header.measure.size(), header.ours.size(), header.peer.size() };
    for (Row const& row : rows) {
        widths[0] = std::max(widths[0], row.name.size());
        widths[1] = std::max(widths[1], row.measure.size());
        widths[2] = std::max(widths[2], row.ours.size());
        widths[3] = std::max(widths[3], row.peer.size());
    }
    // Built apart from `out`, so that std::left does not stick to a stream others use.
    std::ostringstream table;
    table << "\nRatios of every repetition (ours over the peer, per iteration):\n";
    auto print = [&](Row const& row) {
        table << std::left << std::setw(int(widths[0])) << row.name << "  " << std::setw(int(widths[1])) << row.measure
              << "  " << std::setw(int(widths[2])) << row.ours << "  " << std::setw(int(widths[3])) << row.peer << "  "
              << row.ratio << "\n";
    };
    print(header);
    for (Row const& row : rows)
        print(row);
    out << table.str() << std::flush;
}

} // namespace bench
