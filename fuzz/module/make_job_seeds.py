#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the job fuzzer's seed scripts into fuzz/corpus/job/.

Each seed is a script in the fuzzer's input language: one opcode byte per
call (taken modulo 11) followed by that call's operands. The seeds drive
complete jobs in several colour modes, a form-feed job, out-of-order calls
and allocation failures, so that the fuzzer starts from deep paths.
"""
import os
import struct

OPEN, INIT_TWO, INIT_PART, PRODUCE, COMPLETE, FLUSH, FORM_FEED, CLOSE, FAIL, STUBS = (
    0, 1, 2, 3, 5, 6, 7, 8, 9, 10)

# Preset indexes of the fuzzer's settings list.
R1, R2, R4, R5, R9, R13, R11, R16 = 0, 1, 2, 3, 4, 5, 6, 7


def settings(preset, width, form_feed=False):
    kind = preset + (0x10 if form_feed else 0)
    assert kind < 224
    return bytes([kind, (width - 1) // 4, (width - 1) % 4])


def line(step, planes):
    """planes: list of (pixels, fill) or None for a null plane; five entries."""
    out = bytes([step])
    for plane in (planes + [None] * 5)[:5]:
        if plane is None:
            out += bytes([0])  # shape 0: null
            continue
        pixels, fill = plane
        shape = 0x01 | 0x08  # end from the next two bytes
        out += bytes([shape, 0]) + struct.pack('<h', pixels) + bytes([fill])
    return out


def job(preset, width, lines, form_feed=False, extra=b''):
    script = bytes([OPEN, INIT_TWO]) + settings(preset, width, form_feed) + bytes([0])
    script += bytes([INIT_PART]) + settings(preset, width, form_feed)
    for step, planes in lines:
        script += bytes([PRODUCE]) + line(step, planes) + bytes([COMPLETE])
    script += extra
    if form_feed:
        script += bytes([FORM_FEED, 10, COMPLETE])
    script += bytes([FLUSH, COMPLETE, CLOSE])
    return script


def main():
    here = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'corpus', 'job')
    os.makedirs(here, exist_ok=True)
    four = lambda px, fill: [(px, fill)] * 4
    seeds = {
        'r2_page': job(R2, 96, [(1, four(96, 0x35))] * 6 + [(20, four(96, 0x41))] * 3),
        'r1_gaps': job(R1, 64, [(3, four(64, 0x13)), (40, four(64, 0x07)), (1, four(64, 0x22))]),
        'r4_wide': job(R4, 800, [(1, four(800, 0x8B & 0x7F))] * 4),
        'r5_black': job(R5, 200, [(1, [(200, 0x09)])] * 5 + [(60, [(200, 0x03)])]),
        'r13_five': job(R13, 120, [(1, [(120, 0x11)] * 5), (17, [None, None, None, (120, 5), None])]),
        'r16_split': job(R16, 90, [(1, four(90, 0x37))] * 4 + [(33, four(90, 0x19))]),
        'form_feed': job(R2, 64, [(1, four(64, 0x35)), (30, four(64, 0x21))], form_feed=True),
        'out_of_order': bytes([OPEN, PRODUCE]) + line(1, four(8, 1)) + bytes(
            [COMPLETE, FLUSH, FORM_FEED, 0, STUBS]) + job(R1, 16, [(1, four(16, 3))]),
        'alloc_fail': bytes([FAIL, 3]) + job(R2, 64, [(1, four(64, 0x35))]) + bytes(
            [FAIL, 20]) + job(R2, 64, [(1, four(64, 0x35)), (40, four(64, 0x11))]),
    }
    for name, script in seeds.items():
        with open(os.path.join(here, name), 'wb') as f:
            f.write(script)


if __name__ == '__main__':
    main()
