# Wording of the other four languages, by English text. A text not listed
# here is shown in English.

def _t(rows):
    out = {"fr": {}, "es": {}, "de": {}, "it": {}}
    for en, fr, es, de, it in rows:
        out["fr"][en], out["es"][en], out["de"][en], out["it"][en] = fr, es, de, it
    return out

TR = _t([
    # system texts read by number
    ("ERROR TEXT (ENGLISH)", "TEXTE D'ERREUR (FRANÇAIS)", "TEXTO DE ERROR (ESPAÑOL)", "FEHLERTEXT (DEUTSCH)", "TESTO DI ERRORE (ITALIANO)"),
    ("Data not available", "Données non disponibles", "Datos no disponibles", "Daten nicht verfügbar", "Dati non disponibili"),
    ("Unknown", "Inconnu", "Desconocido", "Unbekannt", "Sconosciuto"),
    ("Unknown code", "Code inconnu", "Código desconocido", "Unbekannter Code", "Codice sconosciuto"),
    ("Invalid feature", "Objet non valide", "Objeto no válido", "Ungültiges Objekt", "Oggetto non valido"),
    ("ILLEGAL", "ILLÉGAL", "ILEGAL", "UNZULÄSSIG", "ILLEGALE"),
    ("Rocks", "Roches", "Rocas", "Felsen", "Scogli"),
    ("Port Service Guide", "Guide des services portuaires", "Guía de servicios portuarios", "Hafenführer", "Guida ai servizi portuali"),
    ("Panoramic Photo", "Photo panoramique", "Foto panorámica", "Panoramafoto", "Foto panoramica"),
    # phrases
    ("Abbreviated description:", "Description abrégée :", "Descripción abreviada:", "Kurzbeschreibung:", "Descrizione abbreviata:"),
    ("light", "feu", "luz", "Feuer", "luce"),
    ("a period of", "une période de", "un periodo de", "Periode", "un periodo di"),
    ("seconds", "secondes", "segundos", "Sekunden", "secondi"),
    ("a range of", "une portée de", "un alcance de", "Tragweite", "una portata di"),
    ("miles", "milles", "millas", "Seemeilen", "miglia"),
    ("fixed light", "feu fixe", "luz fija", "Festfeuer", "luce fissa"),
    ("fog signal", "signal de brume", "señal de niebla", "Nebelsignal", "segnale da nebbia"),
    ("daymark", "marque de jour", "marca diurna", "Tagesmarke", "segnale diurno"),
    ("topmark", "voyant", "marca de tope", "Toppzeichen", "miraglio"),
    ("having", "ayant", "con", "-", "-"),
    ("with", "avec", "con", "mit", "con"),
    ("and", "et", "y", "-", "e"),
    ("Other Info", "Autres informations", "Otra información", "Weitere Informationen", "Altre informazioni"),
    ("Vertical Soundings", "Sondes verticales", "Sondas verticales", "Lotungen", "Scandagli verticali"),
    ("North", "Nord", "Norte", "Nord", "Nord"), ("East", "Est", "Este", "Ost", "Est"),
    ("South", "Sud", "Sur", "Süd", "Sud"), ("West", "Ouest", "Oeste", "West", "Ovest"),
    ("flashing", "à éclats", "de destellos", "Blitz", "a lampi"),
    ("occulting", "à occultations", "de ocultaciones", "unterbrochen", "intermittente"),
    ("isophased", "isophase", "isofase", "Gleichtakt", "isofase"),
    ("lateral buoy", "bouée latérale", "boya lateral", "Lateraltonne", "boa laterale"),
    ("cardinal buoy", "bouée cardinale", "boya cardinal", "Kardinaltonne", "boa cardinale"),
    ("safe water buoy", "bouée d'eaux saines", "boya de aguas navegables", "Ansteuerungstonne", "boa di acque sicure"),
    ("special purpose buoy", "bouée spéciale", "boya especial", "Sondertonne", "boa speciale"),
    ("lateral beacon", "balise latérale", "baliza lateral", "Lateralbake", "meda laterale"),
    ("cardinal beacon", "balise cardinale", "baliza cardinal", "Kardinalbake", "meda cardinale"),
    # colours
    ("white", "blanc", "blanca", "weiß", "bianco"), ("black", "noir", "negra", "schwarz", "nero"),
    ("red", "rouge", "roja", "rot", "rosso"), ("green", "vert", "verde", "grün", "verde"),
    ("blue", "bleu", "azul", "blau", "blu"), ("yellow", "jaune", "amarilla", "gelb", "giallo"),
    ("grey", "gris", "gris", "grau", "grigio"), ("brown", "brun", "marrón", "braun", "marrone"),
    ("amber", "ambre", "ámbar", "bernsteinfarben", "ambra"), ("violet", "violet", "violeta", "violett", "viola"),
    ("orange", "orange", "naranja", "orange", "arancione"), ("magenta", "magenta", "magenta", "magenta", "magenta"),
    ("pink", "rose", "rosa", "rosa", "rosa"),
    ("White", "Blanc", "Blanco", "Weiß", "Bianco"), ("Black", "Noir", "Negro", "Schwarz", "Nero"),
    ("Red", "Rouge", "Rojo", "Rot", "Rosso"), ("Green", "Vert", "Verde", "Grün", "Verde"),
    ("Blue", "Bleu", "Azul", "Blau", "Blu"), ("Yellow", "Jaune", "Amarillo", "Gelb", "Giallo"),
    ("Grey", "Gris", "Gris", "Grau", "Grigio"), ("Brown", "Brun", "Marrón", "Braun", "Marrone"),
    ("Amber", "Ambre", "Ámbar", "Bernsteinfarben", "Ambra"), ("Violet", "Violet", "Violeta", "Violett", "Viola"),
    ("Orange", "Orange", "Naranja", "Orange", "Arancione"), ("Magenta", "Magenta", "Magenta", "Magenta", "Magenta"),
    ("Pink", "Rose", "Rosa", "Rosa", "Rosa"),
    # water levels
    ("Partly submerged at high water", "Partiellement submergé à marée haute", "Parcialmente sumergido en pleamar", "Bei Hochwasser teilweise überflutet", "Parzialmente sommerso con alta marea"),
    ("Always dry", "Toujours émergé", "Siempre seco", "Immer trocken", "Sempre emerso"),
    ("Always under water/submerged", "Toujours submergé", "Siempre sumergido", "Immer unter Wasser", "Sempre sommerso"),
    ("Covers and uncovers", "Couvrant et découvrant", "Cubre y descubre", "Trockenfallend", "Affiorante"),
    ("Awash", "À fleur d'eau", "A flor de agua", "In Wasserhöhe", "A fior d'acqua"),
    ("Subject to inundation or flooding", "Inondable", "Sujeto a inundaciones", "Überflutungsgefährdet", "Soggetto a inondazioni"),
    # labels
    ("Colour", "Couleur", "Color", "Farbe", "Colore"),
    ("Object name", "Nom de l'objet", "Nombre del objeto", "Objektname", "Nome dell'oggetto"),
    ("Value of sounding", "Valeur de la sonde", "Valor de la sonda", "Lotungswert", "Valore dello scandaglio"),
    ("Vertical clearance", "Hauteur libre", "Altura libre", "Durchfahrtshöhe", "Altezza libera"),
    ("Horizontal clearance", "Largeur libre", "Anchura libre", "Durchfahrtsbreite", "Larghezza libera"),
    ("Depth range value 1", "Profondeur minimale", "Profundidad mínima", "Mindesttiefe", "Profondità minima"),
    ("Depth range value 2", "Profondeur maximale", "Profundidad máxima", "Höchsttiefe", "Profondità massima"),
    ("Water level effect", "Effet du niveau de l'eau", "Efecto del nivel del agua", "Wasserstandseinfluss", "Effetto del livello dell'acqua"),
    ("Height", "Hauteur", "Altura", "Höhe", "Altezza"), ("Elevation", "Altitude", "Elevación", "Höhe über Grund", "Elevazione"),
    ("Signal period", "Période du signal", "Periodo de la señal", "Wiederkehr", "Periodo del segnale"),
    ("Light characteristic", "Caractère du feu", "Característica de la luz", "Kennung", "Caratteristica della luce"),
    ("Value of nominal range", "Portée nominale", "Alcance nominal", "Nenntragweite", "Portata nominale"),
    ("Information", "Information", "Información", "Information", "Informazione"),
    # classes
    ("Anchorage area", "Zone de mouillage", "Zona de fondeo", "Ankergebiet", "Zona di ancoraggio"),
    ("Light", "Feu", "Luz", "Feuer", "Luce"),
    ("Depth area", "Zone de profondeur", "Zona de profundidad", "Tiefenbereich", "Zona di profondità"),
    ("Depth contour", "Isobathe", "Isóbata", "Tiefenlinie", "Isobata"),
    ("Land area", "Zone terrestre", "Zona terrestre", "Landfläche", "Area terrestre"),
    ("Lake", "Lac", "Lago", "See", "Lago"), ("River", "Rivière", "Río", "Fluss", "Fiume"),
    ("Bridge", "Pont", "Puente", "Brücke", "Ponte"), ("Coastline", "Trait de côte", "Línea de costa", "Küstenlinie", "Linea di costa"),
    ("Wreck", "Épave", "Naufragio", "Wrack", "Relitto"), ("Sounding", "Sonde", "Sonda", "Lotung", "Scandaglio"),
    ("Underwater/awash rock", "Roche sous-marine/à fleur d'eau", "Roca sumergida/a flor de agua", "Unterwasserfels", "Scoglio sommerso/affiorante"),
    ("Buoy, lateral", "Bouée latérale", "Boya lateral", "Lateraltonne", "Boa laterale"),
    ("Buoy, cardinal", "Bouée cardinale", "Boya cardinal", "Kardinaltonne", "Boa cardinale"),
    ("Beacon, lateral", "Balise latérale", "Baliza lateral", "Lateralbake", "Meda laterale"),
    ("Topmark", "Voyant", "Marca de tope", "Toppzeichen", "Miraglio"),
    ("Fog signal", "Signal de brume", "Señal de niebla", "Nebelsignal", "Segnale da nebbia"),
    ("Point of Interest - Wreck ", "Point d'intérêt - Épave ", "Punto de interés - Naufragio ", "Sehenswürdigkeit - Wrack ", "Punto di interesse - Relitto "),
    # vocabulary
    ("Monday", "Lundi", "Lunes", "Montag", "Lunedì"), ("Tuesday", "Mardi", "Martes", "Dienstag", "Martedì"),
    ("Wednesday", "Mercredi", "Miércoles", "Mittwoch", "Mercoledì"), ("Thursday", "Jeudi", "Jueves", "Donnerstag", "Giovedì"),
    ("Friday", "Vendredi", "Viernes", "Freitag", "Venerdì"), ("Saturday", "Samedi", "Sábado", "Samstag", "Sabato"),
    ("Sunday", "Dimanche", "Domingo", "Sonntag", "Domenica"),
    ("One star", "Une étoile", "Una estrella", "Ein Stern", "Una stella"),
    ("Two stars", "Deux étoiles", "Dos estrellas", "Zwei Sterne", "Due stelle"),
    ("Three stars", "Trois étoiles", "Tres estrellas", "Drei Sterne", "Tre stelle"),
    ("Four stars", "Quatre étoiles", "Cuatro estrellas", "Vier Sterne", "Quattro stelle"),
    ("Five stars", "Cinq étoiles", "Cinco estrellas", "Fünf Sterne", "Cinque stelle"),
    ("Marina", "Port de plaisance", "Puerto deportivo", "Yachthafen", "Porto turistico"),
    ("Fuel station", "Station de carburant", "Gasolinera", "Tankstelle", "Distributore di carburante"),
    ("Restaurant", "Restaurant", "Restaurante", "Restaurant", "Ristorante"),
])

# Row 15 of the phrase table ("-" in English) and row 1 are per language.
PHRASE15 = {"fr": "un", "es": "una", "de": "-", "it": "di"}
# Enumerated texts of the chart-specific attributes: "Category n".
CATEGORY = {"fr": "Catégorie", "es": "Categoría", "de": "Kategorie", "it": "Categoria"}
