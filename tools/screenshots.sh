#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Pictures of Tellurin's main window (connected to the simulated phone, the
# sample game shown and just installed), its settings window and its About window, taken under
# Xvfb, into docs/ (or the folder given).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
exec "$repo/tools/demo-tellurin.sh" --grab "${1:-$repo/docs}" "${@:2}"
