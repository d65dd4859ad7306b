#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

/** Runs a numbered series of steps (restoring damaged states, say) in child processes forked
    from this one, so that a crash or a hang is counted rather than fatal.

    A child runs a batch of steps one after the other and reports a `Report` (trivially copyable,
    with an `int index` member) after each; when it crashes or stops reporting, the next child
    goes on after the step it stopped at. A child that went silent or died is given its step once
    more, in a fresh child with a longer wait, before it counts as a hang or a crash: a loaded
    machine can starve a child for a while, and a child forked while another thread of this process
    (the plug-in's or JUCE's own) held a lock inherits it held, with no thread to let it go, and
    can die on it whatever its step. A step that crashes crashes again in the fresh child. Call
    from a single-threaded part of the program.
*/
template <typename Report>
class ForkedRuns
{
    static_assert (std::is_trivially_copyable_v<Report>);

public:
    struct Steps
    {
        /** In a new child, before its first step: what it reports as index -1 (the state it
            starts from). */
        std::function<Report()> start;
        /** In a child: step `index`, and its report. */
        std::function<Report (int index)> run;
        /** In this process: the report of a step, with the child's previous report (the one of
            index -1 for its first). */
        std::function<void (const Report& before, const Report& after)> check;
        /** In this process: step `index` crashed (`hung` false) or hung. */
        std::function<void (int index, bool hung, int signal)> fault;
    };

    struct Counts
    {
        int steps = 0;
        int crashes = 0;
        int hangs = 0;
    };

    /** Runs steps 0 to count - 1, `parallelChildren` children at a time, `batchSize` steps a
        child; `hangSeconds` without a report from a child counts as a hang. */
    static Counts run (const Steps& steps, int count, int batchSize, int parallelChildren, double hangSeconds)
    {
        Counts counts;
        std::vector<Child> children ((size_t) parallelChildren);
        int nextBatch = 0;

        const auto finish = [&] (Child& child, bool hung)
        {
            if (hung)
                ::kill (child.pid, SIGKILL);

            int status = 0;
            while (::waitpid (child.pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            ::close (child.fd);
            child.pid = -1;

            const auto stoppedAt = child.next;

            if (stoppedAt >= child.end)
                return; // ended after its last report

            if (child.retrying != stoppedAt)
            {
                startChild (steps, child, stoppedAt, child.end);
                child.retrying = stoppedAt;
                return;
            }

            ++counts.steps;
            if (hung)
                ++counts.hangs;
            else
                ++counts.crashes;
            steps.fault (stoppedAt, hung, !hung && WIFSIGNALED (status) ? WTERMSIG (status) : 0);

            if (stoppedAt + 1 < child.end)
                startChild (steps, child, stoppedAt + 1, child.end);
        };

        const auto startBatch = [&] (Child& child)
        {
            if (nextBatch >= count)
                return false;

            const auto end = std::min (count, nextBatch + batchSize);
            const auto started = startChild (steps, child, nextBatch, end);
            nextBatch = end;
            return started;
        };

        for (auto& child : children)
            startBatch (child);

        for (;;)
        {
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
            const auto time = now();

            for (size_t i = 0; i < polled.size(); ++i)
            {
                auto& child = *polledChildren[i];

                if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                {
                    const auto patience = child.retrying >= 0 ? retryPatience * hangSeconds : hangSeconds;
                    if (time - child.lastReport > patience)
                        finish (child, true);
                    continue;
                }

                char buffer[1 << 16];
                const auto got = ::read (child.fd, buffer, sizeof (buffer));

                if (got <= 0)
                {
                    if (got < 0 && errno == EINTR)
                        continue;
                    finish (child, false);
                    continue;
                }

                child.lastReport = time;
                child.pending.insert (child.pending.end(), buffer, buffer + got);

                size_t used = 0;
                while (child.pending.size() - used >= sizeof (Report))
                {
                    Report report;
                    std::memcpy (&report, child.pending.data() + used, sizeof (report));
                    used += sizeof (Report);

                    if (report.index >= 0)
                    {
                        ++counts.steps;
                        steps.check (child.before, report);
                        child.next = report.index + 1;
                        if (report.index == child.retrying)
                            child.retrying = -1;
                    }
                    child.before = report;
                }
                child.pending.erase (child.pending.begin(), child.pending.begin() + (long) used);
            }
        }

        return counts;
    }

private:
    // How many times longer than the first a second wait on a silent step is.
    static constexpr double retryPatience = 4.0;

    struct Child
    {
        pid_t pid = -1;
        int fd = -1;
        int next = 0; // the step it runs next
        int end = 0;
        Report before{};
        double lastReport = 0.0;
        std::vector<char> pending; // reports read in part
        // The step a previous child of this slot went silent on, run again by this child with a
        // longer wait before it counts as a hang; -1 when there is none.
        int retrying = -1;
    };

    static double now()
    {
        timespec time{};
        ::clock_gettime (CLOCK_MONOTONIC, &time);
        return (double) time.tv_sec + 1.0e-9 * (double) time.tv_nsec;
    }

    static bool writeAll (int fd, const void* data, size_t size)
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

    static bool startChild (const Steps& steps, Child& child, int first, int end)
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return false;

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
            auto report = steps.start();
            report.index = -1;

            if (writeAll (fds[1], &report, sizeof (report)))
            {
                for (int index = first; index < end; ++index)
                {
                    report = steps.run (index);
                    report.index = index;

                    if (!writeAll (fds[1], &report, sizeof (report)))
                        break;
                }
            }
            ::_exit (0); // no destructors, no atexit handlers: they belong to the parent
        }

        ::close (fds[1]);
        child = Child{};
        child.pid = pid;
        child.fd = fds[0];
        child.next = first;
        child.end = end;
        child.lastReport = now();
        return true;
    }
};
