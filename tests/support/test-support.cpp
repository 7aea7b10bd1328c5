// Filled in with the stand-in server.
