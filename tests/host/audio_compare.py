#!/usr/bin/env python3
"""Compares what came out of a plug-in under test with what went into it.

The recording holds the plug-in's output channels followed by the same number of channels of
the signal that fed it, both taken in the same JACK client, so they share one clock. For every
channel the delay of the output against its input is found by cross-correlation; then the output
is compared with the input shifted by that delay (gain by least squares, residual in dB).

Prints one line per channel and exits 1 when a check fails, 2 on unusable input.
"""

import argparse
import struct
import sys

import numpy as np


def read_wav(path):
    """Returns (rate, samples as float64 [frames, channels]) for PCM 16/24/32-bit or float32 WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")

    fmt = None
    payload = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the sub-format's first two bytes
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif chunk_id == b"data":
            payload = body
        pos += 8 + size + (size & 1)

    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")

    tag, channels, rate, _, block_align, bits = fmt
    frames = len(payload) // block_align
    payload = payload[:frames * block_align]
    if tag == 3 and bits == 32:
        samples = np.frombuffer(payload, dtype="<f4").astype(np.float64)
    elif tag == 1 and bits == 16:
        samples = np.frombuffer(payload, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 32:
        samples = np.frombuffer(payload, dtype="<i4") / 2147483648.0
    elif tag == 1 and bits == 24:
        raw = np.frombuffer(payload, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        values = np.where(values >= 1 << 23, values - (1 << 24), values)
        samples = values / 8388608.0
    else:
        raise ValueError(f"{path}: unsupported sample format {tag}/{bits} bits")
    return rate, samples.reshape(frames, channels)


def find_delay(output, reference, max_delay):
    """The delay of `output` against `reference` in samples (0..max_delay) with the normalised
    correlation at that delay, found by FFT cross-correlation."""
    n = len(output) + len(reference)
    size = 1 << (n - 1).bit_length()
    spectrum = np.fft.rfft(output, size) * np.conj(np.fft.rfft(reference, size))
    correlation = np.fft.irfft(spectrum, size)[:max_delay + 1]
    delay = int(np.argmax(np.abs(correlation)))
    shifted = reference[:len(reference) - delay]
    aligned = output[delay:delay + len(shifted)]
    norm = np.sqrt(np.dot(aligned, aligned) * np.dot(shifted, shifted))
    return delay, (float(np.dot(aligned, shifted) / norm) if norm > 0 else 0.0)


def compare(output, reference, delay):
    """(gain, residual in dB relative to the output) of `output` against `reference` delayed."""
    shifted = reference[:len(reference) - delay]
    aligned = output[delay:delay + len(shifted)]
    energy = np.dot(shifted, shifted)
    gain = float(np.dot(aligned, shifted) / energy) if energy > 0 else 0.0
    residual = aligned - gain * shifted
    out_energy = np.dot(aligned, aligned)
    if out_energy <= 0:
        return gain, 0.0
    return gain, float(10 * np.log10(max(np.dot(residual, residual), 1e-30) / out_energy))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("recording", help="WAV: N output channels, then the N input channels")
    parser.add_argument("--channels", type=int, default=2, help="channels of the plug-in (N)")
    parser.add_argument("--max-delay", type=int, default=48000, help="largest delay searched, samples")
    parser.add_argument("--expected-delay", type=int, default=None,
                        help="the delay the output must show (e.g. the reported latency); unchecked when left out")
    parser.add_argument("--min-correlation", type=float, default=0.9999)
    parser.add_argument("--gain-tolerance", type=float, default=0.001, help="allowed |gain - 1|")
    parser.add_argument("--max-residual-db", type=float, default=-60.0)
    parser.add_argument("--min-input-rms-db", type=float, default=-40.0,
                        help="the input must be at least this loud, or nothing was played")
    parser.add_argument("--source", help="WAV that was played: the recorded input must be this file")
    args = parser.parse_args()

    try:
        rate, samples = read_wav(args.recording)
    except (OSError, ValueError) as error:
        print(f"unusable recording: {error}")
        return 2
    if samples.shape[1] != 2 * args.channels:
        print(f"unusable recording: {samples.shape[1]} channels, expected {2 * args.channels}")
        return 2

    failures = []
    source = None
    if args.source:
        try:
            source_rate, source = read_wav(args.source)
        except (OSError, ValueError) as error:
            print(f"unusable source: {error}")
            return 2
        if source_rate != rate or source.shape[1] != args.channels:
            print(f"unusable source: {source_rate} Hz, {source.shape[1]} channels")
            return 2

    for ch in range(args.channels):
        output = samples[:, ch]
        reference = samples[:, args.channels + ch]
        input_rms_db = 10 * np.log10(max(np.mean(reference ** 2), 1e-30))
        if input_rms_db < args.min_input_rms_db:
            failures.append(f"channel {ch + 1}: input only {input_rms_db:.1f} dB RMS, nothing was played")
            continue

        if source is not None:
            # The player starts at an unknown moment of the recording: any offset will do.
            offset, source_correlation = find_delay(reference, source[:, ch], len(reference) - 1)
            print(f"channel {ch + 1}: the played file starts {offset} samples into the recording, "
                  f"correlation {source_correlation:.6f}")
            if source_correlation < 0.999:
                failures.append(f"channel {ch + 1}: the recorded input is not the played file")

        delay, correlation = find_delay(output, reference, min(args.max_delay, len(output) - 1))
        gain, residual_db = compare(output, reference, delay)
        print(f"channel {ch + 1}: delay {delay} samples ({1000.0 * delay / rate:.3f} ms), "
              f"correlation {correlation:.6f}, gain {gain:.6f}, residual {residual_db:.1f} dB, "
              f"input {input_rms_db:.1f} dB RMS")

        if args.expected_delay is not None and delay != args.expected_delay:
            failures.append(f"channel {ch + 1}: delay {delay}, expected {args.expected_delay}")
        if correlation < args.min_correlation:
            failures.append(f"channel {ch + 1}: correlation {correlation:.6f} < {args.min_correlation}")
        if abs(gain - 1.0) > args.gain_tolerance:
            failures.append(f"channel {ch + 1}: gain {gain:.6f} off by more than {args.gain_tolerance}")
        if residual_db > args.max_residual_db:
            failures.append(f"channel {ch + 1}: residual {residual_db:.1f} dB > {args.max_residual_db} dB")

    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
