#!/usr/bin/env python3
"""Test signals and checks for the real-host tests, on 32-bit float WAV files.

  host_signals.py impulses OUT.wav       writes the stereo test input (see make_impulses)
  host_signals.py check-dry REC.wav ...   Blend 0: the output is the input through the 2x filters
                                         alone, and the impulses arrive the latency later
  host_signals.py check-arrival REC.wav   processed impulses arrive with the latency-matched dry ones
  host_signals.py check-render REC.wav    the output is the offline render at the given values,
                                         and not one with any single value changed

The references come from charrel_host_reference (--reference-tool). Exits 1 when a check fails.

The recordings of a host test hold the plug-in's output channels followed by its input
channels, taken in one JACK client, so that both share one clock.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 48000


def read_wav(path):
    """(rate, float64 samples [frames, channels]) of a PCM 16-bit or float32 WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    fmt = payload = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = list(struct.unpack_from("<HHIIHH", body, 0))
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the sub-format's tag
                fmt[0] = struct.unpack_from("<H", body, 24)[0]
        elif chunk == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, align, bits = fmt
    payload = payload[:len(payload) // align * align]
    if tag == 3 and bits == 32:
        samples = np.frombuffer(payload, dtype="<f4").astype(np.float64)
    elif tag == 1 and bits == 16:
        samples = np.frombuffer(payload, dtype="<i2") / 32768.0
    else:
        raise ValueError(f"{path}: unsupported sample format {tag}/{bits}")
    return rate, samples.reshape(-1, channels)


def write_wav(path, samples, rate=RATE):
    """Writes float32 samples [frames, channels]."""
    samples = np.asarray(samples, dtype="<f4")
    frames, channels = samples.shape
    body = samples.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32)
    header += b"data" + struct.pack("<I", len(body))
    with open(path, "wb") as f:
        f.write(header + body)


def make_impulses():
    """A quarter second of silence, then on each channel single impulses 0.25 s apart (the right
    channel's a little later and negative), then a 1 kHz tone with a little noise that the
    circuits can work on, then silence again."""
    lead, spacing = RATE // 4, RATE // 4
    signal = np.zeros((3 * RATE, 2))
    for k in range(3):
        signal[lead + k * spacing, 0] = 0.5
        signal[lead + k * spacing + 100, 1] = -0.5
    start, length = lead + 3 * spacing, RATE
    t = np.arange(length) / RATE
    noise = np.random.default_rng(3342).standard_normal((length, 2))
    ramp = np.minimum(1.0, np.minimum(t, t[::-1]) / 0.01)[:, None]
    tone = 0.25 * np.sin(2 * np.pi * 1000.0 * t)[:, None] + 0.02 * noise
    signal[start:start + length] = tone * ramp
    return signal


def run_reference(tool, args, samples, work):
    """Runs the reference tool on `samples` (written to a file in `work`); returns its output."""
    source = os.path.join(work, "reference-in.wav")
    result = os.path.join(work, "reference-out.wav")
    write_wav(source, samples)
    subprocess.run([tool, args[0], source, result] + [str(a) for a in args[1:]], check=True)
    return read_wav(result)[1]


def split_recording(path):
    """(output, input) of a recording: the first half of its channels, then the second half."""
    _, samples = read_wav(path)
    n = samples.shape[1] // 2
    return samples[:, :n], samples[:, n:]


def impulse_positions(channel):
    """The positions of the input's impulses (the only samples of 0.4 or more before the tone)."""
    above = np.flatnonzero(np.abs(channel) >= 0.4)
    return [int(p) for p in above if not np.any(np.abs(channel[p + 1:p + 200]) > 0.0)]


def played_enough(inputs):
    """Fails unless the recording holds every impulse and the tone (jack-play really played)."""
    for ch in range(inputs.shape[1]):
        if len(impulse_positions(inputs[:, ch])) != 3:
            print(f"input channel {ch + 1}: {len(impulse_positions(inputs[:, ch]))} impulses recorded, expected 3")
            return False
    if np.sqrt(np.mean(inputs ** 2)) < 1e-3:
        print("the input is silent: nothing was played")
        return False
    return True


def centre(response):
    """The first moment of an impulse response, in samples from its start: its delay at low
    frequencies (for the half-band filters, the delay they report)."""
    n = np.arange(len(response))
    return float(np.dot(n, response) / np.sum(response))


def residual_db(signal, reference):
    """Energy of signal - reference relative to that of the reference, in dB."""
    error = np.sum((signal - reference) ** 2)
    return float(10 * np.log10(max(error, 1e-300) / max(np.sum(reference ** 2), 1e-300)))


def check_dry(args, work):
    outputs, inputs = split_recording(args.recording)
    if not played_enough(inputs):
        return 1
    dry = run_reference(args.reference_tool, ["dry"], inputs, work)
    failed = False
    largest = float(np.max(np.abs(outputs - dry)))
    print(f"Blend 0: largest difference from the input through the 2x filters alone: {largest:.3g}")
    if largest > args.tolerance:
        failed = True
    for ch in range(inputs.shape[1]):
        for p in impulse_positions(inputs[:, ch]):
            response = outputs[p:p + 1024, ch] / inputs[p, ch]
            delay = centre(response)
            peak = int(np.argmax(np.abs(response)))
            print(f"channel {ch + 1}, impulse at {p}: arrives {delay:.4f} samples later (largest sample at +{peak})")
            if abs(delay - args.latency) > 0.01:
                failed = True
    return 1 if failed else 0


def check_arrival(args, work):
    outputs, inputs = split_recording(args.recording)
    if not played_enough(inputs):
        return 1
    dry = run_reference(args.reference_tool, ["dry"], inputs, work)
    failed = False
    for ch in range(inputs.shape[1]):
        for p in impulse_positions(inputs[:, ch]):
            processed = int(np.argmax(np.abs(outputs[p:p + 1024, ch])))
            matched = int(np.argmax(np.abs(dry[p:p + 1024, ch])))
            dry_delay = centre(dry[p:p + 1024, ch] / inputs[p, ch])
            print(f"channel {ch + 1}, impulse at {p}: processed peak at +{processed}, dry peak at +{matched}"
                  f" (dry delay {dry_delay:.4f})")
            if processed != matched or abs(dry_delay - args.latency) > 0.01:
                failed = True
        # Over the whole recording the processed signal lines up with the dry signal at lag 0.
        lags = range(-args.latency - 8, args.latency + 9)
        scores = [np.dot(np.roll(dry[:, ch], lag), outputs[:, ch]) for lag in lags]
        best = list(lags)[int(np.argmax(scores))]
        print(f"channel {ch + 1}: processed output against the dry signal, best lag {best}")
        if best != 0:
            failed = True
    if np.max(np.abs(outputs - dry)) < 1e-4:
        print("the output is the dry signal: the circuit did not process it")
        failed = True
    return 1 if failed else 0


def check_render(args, work):
    outputs, inputs = split_recording(args.recording)
    if not played_enough(inputs):
        return 1
    wanted = (args.drive, args.blend, args.page)
    variants = {"the state's values": wanted,
                "the defaults": (0, 100, 0),
                "another Drive": (0 if args.drive else 60, args.blend, args.page),
                "another Blend": (args.drive, 100 if args.blend != 100 else 35, args.page),
                "another Page": (args.drive, args.blend, (args.page + 1) % 3)}
    residuals = {}
    for label, (drive, blend, page) in variants.items():
        render = run_reference(args.reference_tool, ["render", drive, blend, page], inputs, work)
        residuals[label] = residual_db(outputs, render)
        print(f"against a render with {label} (Drive {drive}, Blend {blend}, Page {page}):"
              f" residual {residuals[label]:.1f} dB")
    matched = residuals["the state's values"]
    failed = matched > args.max_residual_db
    for label, value in residuals.items():
        if label != "the state's values" and value < matched + args.margin_db:
            failed = True
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("impulses")
    p.add_argument("out")
    for name in ("check-dry", "check-arrival", "check-render"):
        p = sub.add_parser(name)
        p.add_argument("recording")
        p.add_argument("--reference-tool", required=True)
        p.add_argument("--latency", type=int, default=0)
        p.add_argument("--tolerance", type=float, default=1e-6)
        p.add_argument("--drive", type=float, default=0)
        p.add_argument("--blend", type=float, default=100)
        p.add_argument("--page", type=int, default=0)
        p.add_argument("--max-residual-db", type=float, default=-50.0)
        p.add_argument("--margin-db", type=float, default=20.0)
    args = parser.parse_args()

    if args.command == "impulses":
        write_wav(args.out, make_impulses())
        return 0
    checks = {"check-dry": check_dry, "check-arrival": check_arrival, "check-render": check_render}
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(args.recording))) as work:
        return checks[args.command](args, work)


if __name__ == "__main__":
    sys.exit(main())
