"""The tests' support package: what the test scripts, the benchmarks and the
generators of the examples and the fuzz seeds share, a module for each job
(tests/README.md is the map). CTest puts tests/ on PYTHONPATH for every test.
"""
