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

# Enumerated texts of the chart-specific attributes: "Category n".
CATEGORY = {"fr": "Catégorie", "es": "Categoría", "de": "Kategorie", "it": "Categoria"}

# Short descriptions of the object classes: English|French|Spanish|German|Italian.
_CLASSES = """
Invalid feature|Objet non valide|Objeto no válido|Ungültiges Objekt|Oggetto non valido
Anchor berth|Poste de mouillage|Fondeadero|Ankerplatz|Posto di ancoraggio
Administration area (Named)|Zone administrative|Zona administrativa|Verwaltungsgebiet|Area amministrativa
Airport / airfield|Aéroport / aérodrome|Aeropuerto / aeródromo|Flughafen / Flugplatz|Aeroporto / aerodromo
Beacon, cardinal|Balise cardinale|Baliza cardinal|Kardinalbake|Meda cardinale
Beacon, isolated danger|Balise de danger isolé|Baliza de peligro aislado|Einzelgefahrenbake|Meda di pericolo isolato
Beacon, safe water|Balise d'eaux saines|Baliza de aguas navegables|Ansteuerungsbake|Meda di acque sicure
Beacon, special purpose/general|Balise spéciale|Baliza especial|Sonderbake|Meda speciale
Berth|Poste d'amarrage|Atracadero|Liegeplatz|Ormeggio
Buoy, installation|Bouée d'installation|Boya de instalación|Anlagentonne|Boa di installazione
Buoy, isolated danger|Bouée de danger isolé|Boya de peligro aislado|Einzelgefahrentonne|Boa di pericolo isolato
Buoy, safe water|Bouée d'eaux saines|Boya de aguas navegables|Ansteuerungstonne|Boa di acque sicure
Buoy, special purpose/general|Bouée spéciale|Boya especial|Sondertonne|Boa speciale
Built-up area|Zone bâtie|Zona urbanizada|Bebautes Gebiet|Area edificata
Building, single|Bâtiment isolé|Edificio aislado|Einzelgebäude|Edificio isolato
Association|Association|Asociación|Verknüpfung|Associazione
Aggregation|Agrégation|Agregación|Zusammenfassung|Aggregazione
Canal|Canal|Canal|Kanal|Canale
Causeway|Chaussée|Calzada|Damm|Terrapieno
Cable area|Zone de câbles|Zona de cables|Kabelgebiet|Zona cavi
Cable, overhead|Câble aérien|Cable aéreo|Freileitung|Cavo aereo
Cable, submarine|Câble sous-marin|Cable submarino|Unterwasserkabel|Cavo sottomarino
Coastguard station|Station de garde-côtes|Estación de guardacostas|Küstenwache|Stazione della guardia costiera
Checkpoint|Point de contrôle|Puesto de control|Kontrollpunkt|Posto di controllo
Conveyor|Convoyeur|Cinta transportadora|Förderband|Nastro trasportatore
Contiguous zone|Zone contiguë|Zona contigua|Anschlusszone|Zona contigua
Continental shelf area|Plateau continental|Plataforma continental|Festlandsockel|Piattaforma continentale
Crane|Grue|Grúa|Kran|Gru
Caution area|Zone de prudence|Zona de precaución|Vorsichtsgebiet|Zona di cautela
Control point|Point de contrôle|Punto de control|Festpunkt|Punto di controllo
Cargo transshipment area|Zone de transbordement|Zona de transbordo|Umschlaggebiet|Zona di trasbordo
Current - non - gravitational|Courant non gravitationnel|Corriente no gravitacional|Strömung|Corrente non gravitazionale
Custom zone|Zone douanière|Zona aduanera|Zollgebiet|Zona doganale
Dam|Barrage|Presa|Staudamm|Diga
Depth contour|Isobathe|Isóbata|Tiefenlinie|Isobata
Distance mark|Marque de distance|Marca de distancia|Entfernungsmarke|Segnale di distanza
Dumping ground|Zone de dépôt|Zona de vertidos|Verklappungsgebiet|Zona di scarico
Dock area|Zone de bassin|Zona de dársenas|Hafenbecken|Zona darsena
Dredged area|Zone draguée|Zona dragada|Gebaggertes Gebiet|Zona dragata
Dry dock|Cale sèche|Dique seco|Trockendock|Bacino di carenaggio
Deep water route centerline|Axe de route en eau profonde|Eje de ruta de aguas profundas|Tiefwasserweg-Mittellinie|Asse di rotta per acque profonde
Deep water route part|Route en eau profonde|Ruta de aguas profundas|Tiefwasserweg|Rotta per acque profonde
Dyke|Digue|Dique|Deich|Argine
Exclusive Economic Zone|Zone économique exclusive|Zona económica exclusiva|Ausschließliche Wirtschaftszone|Zona economica esclusiva
Fairway|Chenal|Canal navegable|Fahrwasser|Canale navigabile
Ferry route|Route de bac|Ruta de transbordador|Fährroute|Rotta del traghetto
Floating dock|Dock flottant|Dique flotante|Schwimmdock|Bacino galleggiante
Fence/wall|Clôture/mur|Valla/muro|Zaun/Mauer|Recinto/muro
Fortified structure|Ouvrage fortifié|Fortificación|Befestigung|Fortificazione
Free port area|Zone franche|Zona franca|Freihafen|Zona franca
Fishing facility|Installation de pêche|Instalación pesquera|Fischereianlage|Impianto di pesca
Fishing ground|Lieu de pêche|Caladero|Fanggebiet|Zona di pesca
Fishery zone|Zone de pêche|Zona pesquera|Fischereizone|Zona di pesca
Gate|Porte|Compuerta|Tor|Porta
Gridiron|Gril de carénage|Varadero|Kielbank|Graticola
Harbour area (administrative)|Zone portuaire|Zona portuaria|Hafengebiet|Area portuale
Harbour facility|Installation portuaire|Instalación portuaria|Hafenanlage|Impianto portuale
Hulk|Ponton|Pontón|Hulk|Pontone
Ice area|Zone de glace|Zona de hielo|Eisgebiet|Zona di ghiaccio
Incineration area|Zone d'incinération|Zona de incineración|Verbrennungsgebiet|Zona di incenerimento
Inshore traffic zone|Zone de navigation côtière|Zona de navegación costera|Küstenverkehrszone|Zona di traffico costiero
Light float|Feu flottant|Luz flotante|Leuchtfloß|Fanale galleggiante
Light vessel|Bateau-feu|Buque faro|Feuerschiff|Battello faro
Land elevation|Altitude terrestre|Elevación del terreno|Geländehöhe|Quota del terreno
Landmark|Amer|Marca en tierra|Landmarke|Punto cospicuo
Land region|Région terrestre|Región terrestre|Landregion|Regione terrestre
Local magnetic anomaly|Anomalie magnétique locale|Anomalía magnética local|Örtliche magnetische Störung|Anomalia magnetica locale
Log pond|Bassin à bois|Estanque de troncos|Holzteich|Bacino del legname
Lock basin|Sas d'écluse|Esclusa|Schleusenkammer|Conca
Accuracy of data|Précision des données|Precisión de los datos|Datengenauigkeit|Precisione dei dati
Coverage|Couverture|Cobertura|Abdeckung|Copertura
Compilation scale of data|Échelle de compilation|Escala de compilación|Bearbeitungsmaßstab|Scala di compilazione
Horizontal datum of data|Système géodésique|Datum horizontal|Horizontales Bezugssystem|Datum orizzontale
Horizontal datum shift parameters|Paramètres de décalage géodésique|Parámetros de cambio de datum|Datumsverschiebung|Parametri di spostamento del datum
Navigational system of marks|Système de balisage|Sistema de balizamiento|Betonnungssystem|Sistema di segnalamento
Quality of data|Qualité des données|Calidad de los datos|Datenqualität|Qualità dei dati
Sounding datum|Niveau de référence des sondes|Datum de sondas|Kartennull|Livello di riferimento degli scandagli
Units of measurement of data|Unités de mesure|Unidades de medida|Maßeinheiten|Unità di misura
Vertical datum of data|Référence verticale|Datum vertical|Höhenbezug|Datum verticale
Magnetic variation|Déclinaison magnétique|Declinación magnética|Missweisung|Declinazione magnetica
Marine farm/culture|Ferme marine|Acuicultura|Aquakultur|Allevamento marino
Military practice area|Zone d'exercices militaires|Zona de ejercicios militares|Militärisches Übungsgebiet|Zona di esercitazioni militari
Mooring/warping facility|Installation d'amarrage|Instalación de amarre|Festmacheinrichtung|Impianto di ormeggio
Navigation line|Ligne de navigation|Línea de navegación|Leitlinie|Linea di navigazione
Obstruction|Obstruction|Obstrucción|Schifffahrtshindernis|Ostruzione
Offshore platform|Plate-forme en mer|Plataforma marina|Offshore-Plattform|Piattaforma offshore
Oil barrier|Barrage anti-pollution|Barrera de contención|Ölsperre|Barriera antinquinamento
Offshore production area|Zone de production en mer|Zona de producción marina|Offshore-Fördergebiet|Zona di produzione offshore
Pilot boarding place|Lieu d'embarquement du pilote|Punto de embarque del práctico|Lotsenversetzpunkt|Punto d'imbarco del pilota
Pile|Pieu|Pilote|Pfahl|Palo
Pipeline area|Zone de conduites|Zona de tuberías|Rohrleitungsgebiet|Zona condotte
Pipeline, overhead|Conduite aérienne|Tubería aérea|Rohrleitung, oberirdisch|Condotta aerea
Pipeline, submarine/on land|Conduite sous-marine|Tubería submarina|Rohrleitung, unterseeisch|Condotta sottomarina
Pontoon|Ponton|Pontón|Ponton|Pontile
Precautionary area|Zone de prudence|Zona de precaución|Vorsichtsgebiet|Zona di precauzione
Production / storage area|Zone de production / stockage|Zona de producción / almacenamiento|Produktions- / Lagergebiet|Zona di produzione / deposito
Pylon/bridge support|Pylône/pile de pont|Pilón/pilar de puente|Mast/Brückenpfeiler|Pilone/pila di ponte
Radar line|Ligne radar|Línea radar|Radarlinie|Linea radar
Radar reflector|Réflecteur radar|Reflector de radar|Radarreflektor|Riflettore radar
Radar range|Portée radar|Alcance radar|Radarbereich|Portata radar
Radar station|Station radar|Estación de radar|Radarstation|Stazione radar
Railway|Voie ferrée|Ferrocarril|Eisenbahn|Ferrovia
Rapids|Rapides|Rápidos|Stromschnellen|Rapide
Recommended route centerline|Axe de route recommandée|Eje de ruta recomendada|Empfohlene Route, Mittellinie|Asse di rotta raccomandata
Recommended Traffic Lane Part|Voie de circulation recommandée|Vía de circulación recomendada|Empfohlener Verkehrsweg|Corsia di traffico raccomandata
Radio calling-in point|Point d'appel radio|Punto de notificación radio|Meldepunkt|Punto di chiamata radio
Radio station|Station radio|Estación de radio|Funkstation|Stazione radio
Recommended track|Route recommandée|Derrota recomendada|Empfohlener Kurs|Rotta raccomandata
Restricted area|Zone réglementée|Zona restringida|Sperrgebiet|Zona regolamentata
Retro-reflector|Rétroréflecteur|Retrorreflector|Rückstrahler|Catarifrangente
Rescue station|Station de sauvetage|Estación de salvamento|Rettungsstation|Stazione di soccorso
Radar transponder beacon|Balise répondeuse radar|Baliza respondedora de radar|Radarantwortbake|Radarfaro
Runway|Piste|Pista|Start- und Landebahn|Pista
Seabed area|Nature du fond|Naturaleza del fondo|Meeresboden|Natura del fondo
Sea area / named water area|Zone maritime|Zona marítima|Seegebiet|Area marina
Silo / tank|Silo / réservoir|Silo / tanque|Silo / Tank|Silo / serbatoio
Signal station, traffic|Station de signalisation du trafic|Estación de señales de tráfico|Verkehrssignalstelle|Stazione di segnalazione del traffico
Signal station, warning|Station de signalisation d'alerte|Estación de señales de aviso|Warnsignalstelle|Stazione di segnalazione di pericolo
Shoreline Construction|Ouvrage côtier|Construcción costera|Uferbauwerk|Opera costiera
Sloping ground|Terrain en pente|Terreno en pendiente|Hang|Terreno in pendenza
Slope topline|Crête de talus|Cresta de talud|Hangoberkante|Ciglio della scarpata
Small craft facility|Installation pour petites embarcations|Instalación para embarcaciones menores|Sportboothafenanlage|Impianto per piccole imbarcazioni
Sand waves|Dunes sous-marines|Ondas de arena|Sandwellen|Onde di sabbia
Sea-plane landing area|Zone d'amerrissage|Zona de amerizaje|Wasserflugzeug-Landeplatz|Zona di ammaraggio
Spring|Source|Manantial|Quelle|Sorgente
Straight territorial sea baseline|Ligne de base droite|Línea de base recta|Gerade Basislinie|Linea di base retta
Submarine transit lane|Couloir de transit sous-marin|Corredor de tránsito submarino|U-Boot-Transitweg|Corridoio di transito sottomarino
Swept Area|Zone draguée|Zona rastreada|Gesuchtes Gebiet|Zona dragata
Territorial sea area|Mer territoriale|Mar territorial|Küstenmeer|Mare territoriale
Top mark|Voyant|Marca de tope|Toppzeichen|Miraglio
Tidal stream - flood/ebb|Courant de marée|Corriente de marea|Gezeitenstrom|Corrente di marea
Traffic Separation Line|Ligne de séparation du trafic|Línea de separación del tráfico|Verkehrstrennlinie|Linea di separazione del traffico
Traffic Separation Zone|Zone de séparation du trafic|Zona de separación del tráfico|Verkehrstrennzone|Zona di separazione del traffico
Traffic Separation Scheme  Boundary|Limite du dispositif de séparation|Límite del dispositivo de separación|Grenze des Verkehrstrennungsgebiets|Limite dello schema di separazione
Traffic Separation Scheme Crossing|Croisement du dispositif de séparation|Cruce del dispositivo de separación|Kreuzung im Verkehrstrennungsgebiet|Incrocio dello schema di separazione
Traffic Separation Scheme  Lane part|Voie du dispositif de séparation|Vía del dispositivo de separación|Einbahnweg|Corsia dello schema di separazione
Traffic Separation Scheme  Roundabout|Giratoire du dispositif de séparation|Rotonda del dispositivo de separación|Kreisverkehr|Rotatoria dello schema di separazione
Tunnel|Tunnel|Túnel|Tunnel|Galleria
Two-way route  part|Route à double sens|Ruta de doble sentido|Zweiwegroute|Rotta a doppio senso
Unsurveyed area|Zone non hydrographiée|Zona no levantada|Nicht vermessenes Gebiet|Zona non rilevata
Vegetation|Végétation|Vegetación|Vegetation|Vegetazione
Waterfall|Cascade|Cascada|Wasserfall|Cascata
Water turbulence|Remous|Remolinos|Stromwirbel|Turbolenza
Weed/Kelp|Algues|Algas|Seetang|Alghe
Additional area|Zone supplémentaire|Zona adicional|Zusatzgebiet|Area aggiuntiva
Annotation|Annotation|Anotación|Anmerkung|Annotazione
Buildings|Bâtiments|Edificios|Gebäude|Edifici
Master association|Association principale|Asociación principal|Hauptverknüpfung|Associazione principale
Entry to traffic area|Entrée de zone de trafic|Entrada a zona de tráfico|Einfahrt ins Verkehrsgebiet|Ingresso nella zona di traffico
General navigation aid|Aide à la navigation|Ayuda a la navegación|Navigationshilfe|Aiuto alla navigazione
Manoeuvre|Manoeuvre|Maniobra|Manöver|Manovra
Restriction|Restriction|Restricción|Beschränkung|Restrizione
Road edge|Bord de route|Borde de carretera|Straßenrand|Bordo strada
Settlement|Localité|Población|Ortschaft|Località
Traffic line|Ligne de trafic|Línea de tráfico|Verkehrslinie|Linea di traffico
Transport point|Point de transport|Punto de transporte|Verkehrspunkt|Punto di trasporto
Navigational purpose|Usage de navigation|Propósito de navegación|Navigationszweck|Scopo di navigazione
"""

for _line in _CLASSES.strip().splitlines():
    _en, _fr, _es, _de, _it = _line.split("|")
    TR["fr"][_en], TR["es"][_en], TR["de"][_en], TR["it"][_en] = _fr, _es, _de, _it

# Attribute labels and enumerated value texts; a wording above takes
# precedence over theirs.
from xp_labels_tr import LABELS  # noqa: E402
from xp_values_tr import VALUES  # noqa: E402

for _table in (LABELS, VALUES):
    for _line in _table.strip().splitlines():
        _en, _fr, _es, _de, _it = _line.split("|")
        for _lang, _text in (("fr", _fr), ("es", _es), ("de", _de), ("it", _it)):
            TR[_lang].setdefault(_en, _text)
