// Replaced as the common library gains its files.
