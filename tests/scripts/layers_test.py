#!/usr/bin/env python3
"""scripts/layers on small trees built in a temp folder: each include that
runs against the direction is listed and fails the run, and the includes
that follow it pass. Usage: layers_test.py PATH_TO_LAYERS_SCRIPT"""
import pathlib
import subprocess
import sys
import tempfile

script = sys.argv[1]

ENGINE_CMAKE = """orvistar_module(engine_core core DEPS Threads::Threads)
orvistar_module(engine_json json DEPS engine_core nlohmann_json::nlohmann_json)
orvistar_module(engine_ui ui DEPS engine_core)
orvistar_module(engine_anim anim DEPS engine_ui)
"""
APP_CMAKE = """orvistar_subsystem(uikit)
orvistar_subsystem(backend DEPS uikit)
orvistar_subsystem(ludo DEPS backend)
orvistar_subsystem(scenes DEPS ludo)
"""

# (what, file, the include it makes, listed)
CASES = [
    ("engine reaching platform", "engine/core/a.h", "platform/clock.h", True),
    ("engine reaching app", "engine/ui/a.cpp", "app/ludo/x.h", True),
    ("platform reaching app", "platform/a.cpp", "app/backend/x.h", True),
    ("platform reaching its network clients", "platform/a.h", "platform/net/client.h", True),
    ("a network client using platform", "platform/net/client.cpp", "platform/clock.h", False),
    ("engine module using one it names", "engine/ui/b.cpp", "engine/core/x.h", False),
    ("engine module using one through another", "engine/anim/b.cpp", "engine/core/x.h", False),
    ("engine module using one it does not name", "engine/anim/c.cpp", "engine/json/x.h", True),
    ("engine module using one above it", "engine/core/b.cpp", "engine/ui/x.h", True),
    ("subsystem using one below it", "app/scenes/a.cpp", "app/uikit/kit.h", False),
    ("subsystem using one above it", "app/backend/a.cpp", "app/ludo/x.h", True),
    ("subsystem using its own header", "app/ludo/a.cpp", "app/ludo/x.h", False),
    ("app using engine and platform", "app/ludo/b.cpp", "platform/clock.h", False),
]


def run(tree):
    done = subprocess.run([sys.executable, script, str(tree)], capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for folder, text in (("engine", ENGINE_CMAKE), ("app", APP_CMAKE)):
            (root / folder).mkdir()
            (root / folder / "CMakeLists.txt").write_text(text)
        code, out = run(root)
        if code != 0:
            failures.append(f"an empty tree fails:\n{out}")
        for what, file, target, listed in CASES:
            path = root / file
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f'#pragma once\n#include "{target}"\n#include <vector>\n')
            code, out = run(root)
            line = f"{file}: {target}"
            if listed != (line in out) or code != (1 if listed else 0):
                failures.append(f"{what}: exit {code}, listed {line in out}, expected {listed}:\n{out}")
            path.unlink()
    for f in failures:
        print(f)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases as expected")
    return 1 if failures else 0


sys.exit(main())
