/*
 * Runs the restores in forked children and judges their results in the parent. Each slot holds one
 * child, which sends fixed-size reports through a pipe; the parent polls the pipes, puts the
 * reports together and compares the values with what the state's bytes allow. Only a state's
 * number crosses the pipe, as both sides build the same state from it. The parent's record of the
 * next unreported state is what tells it where a child crashed or hung, and where a replacement
 * must start.
 */
#include "ForkedRestores.h"

#include "StateFormat.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What a child reports after each restore; index -1 carries the values it started with.
struct Report
{
    int index;
    HostedPlugin::Values values;
};

// How many times longer than the first a second wait on a silent state is.
constexpr double retryPatience = 4.0;

// A write may take only part of the data or be interrupted by a signal, so this goes on until all
// of it is out. Any other failure gives false.
bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}
} // namespace

// One slot of the parent's table, reused for one child after another. A pid of -1 marks it as free
// for a new batch.
struct ForkedRestores::Child
{
    pid_t pid = -1;
    int fd = -1;
    int next = 0; // the state it restores next
    int end = 0;
    HostedPlugin::Values before{};
    double lastReport = 0.0;
    juce::MemoryBlock pending; // a report read in part
    // The state a previous child of this slot went silent on, restored again by this child with
    // a longer wait before it counts as a hang; -1 when there is none.
    int retrying = -1;
};

ForkedRestores::ForkedRestores (juce::AudioPluginInstance& instanceToUse, std::vector<juce::MemoryBlock> validStates,
                                juce::uint64 seriesSeed)
    : instance (instanceToUse), sources (std::move (validStates)), seed (seriesSeed)
{
}

// Runs in the forked process, whose memory is a private copy: whatever a damaged state does to the
// instance there, the parent's plug-in keeps its own state. Within a batch the effects do carry
// over from one restore to the next.
void ForkedRestores::childMain (int writeFd, int first, int end)
{
    Report report{ -1, HostedPlugin::readValues (instance) };
    writeAll (writeFd, &report, sizeof (report));

    for (int index = first; index < end; ++index)
    {
        const auto damaged = DamagedStates::make (sources, seed, index);
        HostedPlugin::restoreComponentState (instance, damaged.state);
        report = { index, HostedPlugin::readValues (instance) };

        if (!writeAll (writeFd, &report, sizeof (report)))
            break;
    }
}

bool ForkedRestores::startChild (Child& child, int first, int end)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return false;

    // Text still in the buffers would be copied into the child, and would appear twice if the
    // child flushed it.
    std::fflush (stdout);
    std::fflush (stderr);
    const auto pid = ::fork();

    if (pid < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return false;
    }

    if (pid == 0)
    {
        ::close (fds[0]);
        childMain (fds[1], first, end);
        ::_exit (0); // no destructors, no atexit handlers: they belong to the parent
    }

    ::close (fds[1]);
    // The parent has closed its write end by now, so the pipe reports its end once the child is
    // gone, and children forked later do not inherit a copy that would hold it open. The reset
    // also drops any partial report and the retry mark of the slot's previous child.
    child = Child{};
    child.pid = pid;
    child.fd = fds[0];
    child.next = first;
    child.end = end;
    child.lastReport = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    return true;
}

// Builds the state again from its number to learn its kind and bytes. Every fault is counted by
// kind, but only the first ten are described, with the whole state in hexadecimal.
bool ForkedRestores::fault (const char* what, int index, Counts& counts)
{
    const auto damaged = DamagedStates::make (sources, seed, index);
    ++counts.faultsByKind[(size_t) damaged.kind];

    if (counts.firstFaults.size() >= 10)
        return false;

    counts.firstFaults.add (juce::String (what) + " at state " + juce::String (index) + " ("
                            + DamagedStates::name (damaged.kind) + ", " + juce::String ((int) damaged.state.getSize())
                            + " bytes): "
                            + juce::String::toHexString (damaged.state.getData(), (int) damaged.state.getSize(), 0));
    return true;
}

// A valid state must have been taken over. For a damaged one the verdict depends on what can still
// be read from its bytes and on the values before the restore, since some damage leaves a state
// readable.
void ForkedRestores::check (Child& child, int index, const HostedPlugin::Values& after, Counts& counts)
{
    const auto damaged = DamagedStates::make (sources, seed, index);
    const auto reading = StateFormat::read (damaged.state);
    const auto allowed = damaged.kind == DamagedStates::Kind::valid
                             ? StateFormat::takesState (reading, after)
                             : StateFormat::allows (reading, child.before, after);
    ++counts.restores;

    if (!allowed)
    {
        ++counts.wrong;
        // Only when a description was added is the last entry the one for this state, so the
        // values may be appended to it.
        if (fault ("unexpected parameters", index, counts))
            counts.firstFaults.getReference (counts.firstFaults.size() - 1)
                << juce::String::formatted (" before %g %g %g, after %g %g %g, found %s %g %g %g", child.before[0],
                                            child.before[1], child.before[2], after[0], after[1], after[2],
                                            reading.refused ? "refused" : (reading.hasPluginState ? "state" : "none"),
                                            reading.values[0], reading.values[1], reading.values[2]);
    }

    // The child goes on from the values it now has, even if they were wrong, so one bad restore is
    // not held against the states after it.
    child.before = after;
}

ForkedRestores::Counts ForkedRestores::run (int count, int batchSize, int parallelChildren, double hangSeconds)
{
    Counts counts;
    std::vector<Child> children ((size_t) parallelChildren);
    int nextBatch = 0;

    // A slot's child ends: crashed or hung at `child.next` unless it finished; the rest of its
    // batch goes to a new child.
    const auto finish = [&] (Child& child, bool hung)
    {
        // SIGKILL cannot be caught or ignored, so the wait below ends even for a child stuck in a
        // loop.
        if (hung)
            ::kill (child.pid, SIGKILL);

        int status = 0;
        while (::waitpid (child.pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        ::close (child.fd);
        child.pid = -1;

        // The first state without a report. If a child with states 20 to 29 has reported up to 23,
        // this is 24: the fault is put down to 24 and the next child starts at 25.
        const auto stoppedAt = child.next;

        if (stoppedAt >= child.end)
            return; // ended after its last report

        // On a loaded machine a child can be starved of the processor for a long while: the
        // state it went silent on is tried once more, in a fresh child, before it is called a hang.
        if (hung && child.retrying != stoppedAt)
        {
            // The retry mark has to be set after the start, because startChild resets the whole
            // slot.
            startChild (child, stoppedAt, child.end);
            child.retrying = stoppedAt;
            return;
        }

        if (hung)
        {
            ++counts.hangs;
            fault ("hang", stoppedAt, counts);
        }
        else
        {
            ++counts.crashes;
            fault (WIFSIGNALED (status) ? "crash (signal)" : "crash (exit)", stoppedAt, counts);
        }

        // A state that ended its child never reaches check, so it is counted here. The first
        // silence returned earlier and is not counted.
        ++counts.restores;

        if (stoppedAt + 1 < child.end)
            startChild (child, stoppedAt + 1, child.end);
    };

    const auto startBatch = [&] (Child& child)
    {
        if (nextBatch >= count)
            return false;

        // With a count of 250 and batches of 100, the batches are 0 to 99, 100 to 199 and 200 to
        // 249.
        const auto end = juce::jmin (count, nextBatch + batchSize);
        const auto started = startChild (child, nextBatch, end);
        nextBatch = end;
        return started;
    };

    for (auto& child : children)
        startBatch (child);

    for (;;)
    {
        // The list is built anew on each turn because children, and with them their pipes, come
        // and go. The pointers into the slots stay valid because that vector never changes its
        // size.
        std::vector<pollfd> polled;
        std::vector<Child*> polledChildren;

        for (auto& child : children)
        {
            if (child.pid < 0 && !startBatch (child))
                continue;

            polled.push_back ({ child.fd, POLLIN, 0 });
            polledChildren.push_back (&child);
        }

        if (polled.empty())
            break;

        ::poll (polled.data(), polled.size(), 100);
        const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;

        for (size_t i = 0; i < polled.size(); ++i)
        {
            auto& child = *polledChildren[i];

            // The end of a child also counts as something to read: reports it wrote before
            // crashing are still in the pipe and are taken before the read that returns 0. The
            // poll wakes after 100 ms at the latest, so silent children are timed too.
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            {
                // With a limit of 5 seconds, a child retrying a state gets 20.
                const auto patience = child.retrying >= 0 ? retryPatience * hangSeconds : hangSeconds;
                if (now - child.lastReport > patience)
                    finish (child, true);
                continue;
            }

            char buffer[4096];
            const auto got = ::read (child.fd, buffer, sizeof (buffer));

            if (got <= 0)
            {
                if (got < 0 && errno == EINTR)
                    continue;
                finish (child, false);
                continue;
            }

            child.lastReport = now;
            child.pending.append (buffer, (size_t) got);

            // A read can end in the middle of a report or bring several at once; the rest waits in
            // the slot for the next read.
            while (child.pending.getSize() >= sizeof (Report))
            {
                Report report;
                std::memcpy (&report, child.pending.getData(), sizeof (report));
                child.pending.removeSection (0, sizeof (report));

                if (report.index < 0)
                {
                    child.before = report.values;
                    continue;
                }

                check (child, report.index, report.values, counts);
                // Moves the mark that finish uses to place a crash or hang. Once the retried state
                // has reported, the usual patience applies again.
                child.next = report.index + 1;
                if (report.index == child.retrying)
                    child.retrying = -1;
            }
        }
    }

    return counts;
}
