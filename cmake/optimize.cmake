# Link-time and profile-guided optimisation (owned by the performance work).
