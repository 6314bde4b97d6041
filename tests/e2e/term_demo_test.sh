#!/usr/bin/env bash
echo "term_demo_test: skipped (not yet written)"
