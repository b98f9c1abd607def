// Rewritten for the appending journal.
