#!/usr/bin/env python3
"""Loads the built VST3 module as a host does (ModuleEntry, GetPluginFactory) and checks the
identity its factory reports: vendor and web address, and for the audio processor class its
name, category, sub-categories (the closest VST3 category for a saturation effect), vendor and
version. The factory's interface is reached through its virtual function table.

Usage: vst3_identity_test.py PATH_TO_Charrel.vst3
"""

import ctypes
import os
import platform
import sys

# Interface identifiers as the module's platform lays them out: on Linux the four 32-bit words
# of the identifier, each most significant byte first.
def uid(*words):
    return b"".join(word.to_bytes(4, "big") for word in words)

IID_IPLUGINFACTORY2 = uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
RESULT_OK = 0


class FactoryInfo(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 64), ("url", ctypes.c_char * 256), ("email", ctypes.c_char * 128),
                ("flags", ctypes.c_int32)]


class ClassInfo2(ctypes.Structure):
    _fields_ = [("cid", ctypes.c_ubyte * 16), ("cardinality", ctypes.c_int32), ("category", ctypes.c_char * 32),
                ("name", ctypes.c_char * 64), ("classFlags", ctypes.c_uint32),
                ("subCategories", ctypes.c_char * 128), ("vendor", ctypes.c_char * 64),
                ("version", ctypes.c_char * 64), ("sdkVersion", ctypes.c_char * 64)]


def method(interface, index, restype, *argtypes):
    """The function at `index` of the interface's virtual function table, bound to it."""
    vtable = ctypes.cast(ctypes.cast(interface, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))
    prototype = ctypes.CFUNCTYPE(restype, ctypes.c_void_p, *argtypes)
    function = prototype(vtable[index])
    return lambda *args: function(interface, *args)


def main():
    bundle = sys.argv[1]
    module = os.path.join(bundle, "Contents", f"{platform.machine()}-linux", "Charrel.so")
    if not os.path.exists(module):
        print(f"FAIL no module at {module}")
        return 1

    library = ctypes.CDLL(module)
    library.ModuleEntry.restype = ctypes.c_bool
    library.ModuleEntry.argtypes = [ctypes.c_void_p]
    library.ModuleExit.restype = ctypes.c_bool
    library.GetPluginFactory.restype = ctypes.c_void_p
    if not library.ModuleEntry(library._handle):
        print("FAIL ModuleEntry refused to start the module")
        return 1

    failures = []
    factory = ctypes.c_void_p(library.GetPluginFactory())
    if not factory:
        print("FAIL no plug-in factory")
        return 1

    query = method(factory, 0, ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p))
    factory2 = ctypes.c_void_p()
    if query(IID_IPLUGINFACTORY2, ctypes.byref(factory2)) != RESULT_OK or not factory2:
        print("FAIL the factory offers no class information of the second kind")
        return 1

    info = FactoryInfo()
    method(factory2, 3, ctypes.c_int32, ctypes.POINTER(FactoryInfo))(ctypes.byref(info))
    print(f"factory: vendor {info.vendor.decode()!r}, url {info.url.decode()!r}")
    if info.vendor != b"Tamsel":
        failures.append(f"factory vendor {info.vendor!r}")
    if info.url != b"https://tamsel.com":
        failures.append(f"factory url {info.url!r}")

    count = method(factory2, 4, ctypes.c_int32)()
    processors = []
    for index in range(count):
        classInfo = ClassInfo2()
        if method(factory2, 7, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ClassInfo2))(index, ctypes.byref(classInfo)) != RESULT_OK:
            failures.append(f"no information on class {index}")
            continue
        print(f"class {index}: {classInfo.category.decode()!r} {classInfo.name.decode()!r}, "
              f"sub-categories {classInfo.subCategories.decode()!r}, vendor {classInfo.vendor.decode()!r}, "
              f"version {classInfo.version.decode()!r}")
        if classInfo.category == b"Audio Module Class":
            processors.append(classInfo)

    if len(processors) != 1:
        failures.append(f"{len(processors)} audio processor classes, expected 1")
    else:
        processor = processors[0]
        expected = {"name": b"Charrel", "subCategories": b"Fx|Distortion", "vendor": b"Tamsel", "version": b"0.1.3"}
        for field, value in expected.items():
            if getattr(processor, field) != value:
                failures.append(f"processor {field} {getattr(processor, field)!r}, expected {value!r}")

    method(factory2, 2, ctypes.c_uint32)()
    method(factory, 2, ctypes.c_uint32)()
    library.ModuleExit()

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("PASS: the VST3 factory reports the plug-in's identity")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
