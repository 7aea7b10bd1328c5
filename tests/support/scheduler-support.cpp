// Filled in with the scheduler harness.
