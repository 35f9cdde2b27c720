// Placeholder so the game library has a source before the game code lands.
