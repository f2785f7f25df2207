// Choice fields: the parameters they drive, their texts and keys.
