"""How a test says it failed, and how a test script runs one group."""
import time


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def run_group(tests, group):
    """Runs the test function test_GROUP of a test script (its globals()),
    printing PASS or FAIL with the reason; returns the exit status."""
    test = tests.get("test_" + group)
    if not test:
        print("unknown group", group)
        return 2
    started = time.time()
    try:
        test()
    except TestFailure as failure:
        print("FAIL %s: %s" % (group, failure))
        return 1
    print("PASS %s in %.1f s" % (group, time.time() - started))
    return 0

