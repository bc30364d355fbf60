#!/usr/bin/env bash
# Draws the model's canvases and compares them with Wine's:
#   probes/gdi-rules/run-model.sh [NAME-PREFIX]   (environment: the model's variants)
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf build/gdi-model build/gdi-mdiff
build/gdi-probe/model_probe build/gdi-model "${1:-}" >/dev/null
build/gdi-probe/compare_canvases build-windows/gdi-wine build/gdi-model build/gdi-mdiff "${1:-}" | grep -v "missing or of another size"
