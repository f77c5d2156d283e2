namespace hazbox {}
